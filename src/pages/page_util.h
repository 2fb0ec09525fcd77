// Shorthands shared by the game pages: form and cookie values, message pages, the
// operators' guarded block, and the date expression of the settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/game.h"
#include "game/page_dispatch.h"
#include "game/page_frame.h"
#include "http/request.h"
#include "http/response.h"

namespace jade {

// A text field of the form, decoded and neutralised.
inline std::string FormText(const PageCall& call, std::string_view name) {
  return DecodeFormText(GetFormValue(call.request.Form(), name));
}
// A whole-number field of the form (0 or the default when absent or not a number).
inline int FormInt(const PageCall& call, std::string_view name, int default_value = 0) {
  return FormNumber(GetFormValue(call.request.Form(), name), default_value);
}
inline std::string Cookie(const PageCall& call, std::string_view name) {
  return GetCookieValue(call.request.cookies, name);
}
inline int CookieId(const PageCall& call) { return FormNumber(Cookie(call, "ID")); }

inline std::string Message(Game& game, std::string_view icon, std::string_view title, std::string_view text) {
  return BuildMessagePage(game.settings, icon, title, text);
}
// A refusal: icon "L", title "提示".
inline std::string Refuse(Game& game, std::string_view text) { return Message(game, "L", "提示", text); }

// The script that sends the browser to a page of its style: /main1.htm, /chat1.htm.
std::string StylePageScript(std::string_view page, std::string_view style);

// The Date setting (SQL for "now"), with a day offset when not 0: "Now()-3".
std::string DateSql(const Settings& settings, long long day_offset = 0);

// A number setting kept as text (BaseSM, GetID, ID_Delete); a text that is no number is an error.
long long SettingNumber(const std::string& text);

// A cookie of Chinese text (Name, MP): browsers drop cookie values that are not ASCII, so
// the bytes travel percent-encoded; ReadTextCookie gives them back.
std::string SetTextCookie(std::string_view name, std::string_view value);
std::string ReadTextCookie(std::string_view cookies, std::string_view name);

// The order of the members' founding pages (CreateWG.xsl, CreateMP.xsl) after their
// not-logged-in script: no such character, then membership (told before the token, as these
// pages always did), then the token; none when the character may go on. The session's
// columns hold T.
std::optional<PageAnswer> FounderRefusal(const PageCall& call, std::string_view not_member);

// Runs body; an error is logged and gives the message page with icon "L", the title and
// the page's own failure text (the operators' pages; the game's rows name theirs).
template <typename Body>
PageAnswer Guarded(Game& game, const PageSite& site, std::string_view title, std::string_view failure, Body&& body) {
  return GuardedBy(game, site, [&] { return Message(game, "L", title, failure); }, std::forward<Body>(body));
}

}  // namespace jade
