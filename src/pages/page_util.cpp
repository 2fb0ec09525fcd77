#include "pages/page_util.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "db/characters.h"

namespace jade {

std::optional<PageAnswer> FounderRefusal(const PageCall& call, std::string_view not_member) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  ResultSet failed = session.Valid() ? ResultSet() : Characters(g.Db()).Read(session.id, {column::kMember});
  const ResultSet& y = session.Valid() ? session.row : failed;
  if (y.Eof()) return Message(g, "L", "错误", "你是否未登录？");
  if (!MayUseMemberServices(g.settings, y)) return Refuse(g, not_member);
  if (!session.Valid()) return Refuse(g, "你是否未登录？");
  return std::nullopt;
}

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

}  // namespace jade
