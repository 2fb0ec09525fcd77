/*
 * Turns settings, cookies and caught errors into the strings that pages send, store or log. Text
 * bound for a script path or a cookie is percent-encoded on its way out, and cookie text is
 * decoded on its way back.
 */
#include "pages/page_util.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace jade {

std::string StylePageScript(std::string_view page, std::string_view style) {
  return "<script>this.location.href='/" + std::string(page) + ScriptText(UrlComponent(style)) + ".htm'</script>";
}

std::string DateSql(const Settings& settings, long long day_offset) {
  if (day_offset == 0) return settings.Date;
  return settings.Date + (day_offset > 0 ? "+" : "-") + std::to_string(day_offset > 0 ? day_offset : -day_offset);
}

long long SettingNumber(const std::string& text) {
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12a" parses as 12 without an error but stops at the "a", short of the
  // end. An empty text fails the first.
  if (ec != std::errc() || ptr != text.data() + text.size()) throw std::runtime_error("setting is no number: " + text);
  return value;
}

std::string SetTextCookie(std::string_view name, std::string_view value) {
  return SetCookie(name, UrlComponent(value));
}

std::string ReadTextCookie(std::string_view cookies, std::string_view name) {
  // Cookie text goes through the same decoding as a form field in FormText.
  return DecodeFormText(GetCookieValue(cookies, name));
}

PageSite SiteOf(const PageCall& call) {
  int id = CookieId(call);
  return {call.request.path, id != 0 ? id : FormInt(call, "ID"), call.request.peer_address};
}

void LogPageError(Game& game, const PageSite& site, const std::exception& error) {
  std::string page = site.page.empty() ? "/" : site.page;  // the login form posts to the root
  game.LogFailure("页面 " + page, std::to_string(site.character), error.what(), site.address);
}

}  // namespace jade
