// Shorthands shared by the game pages: form and cookie values, message pages, the
// guarded block with a page's own failure text, and the date expression of the settings.
#pragma once

#include <exception>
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

// Where a page runs, for the log line of an error: the page and the character (0 when unknown).
struct PageSite {
  std::string page;
  int character = 0;
  std::string address = "";  // the request's; the same failure from it is logged once a minute
};
// The request's page and the ID cookie, else the form's ID.
PageSite SiteOf(const PageCall& call);

// Logs one line: " 页面 Login.xsl 出错（角色 12）：<error>".
void LogPageError(Game& game, const PageSite& site, const std::exception& error);

// Runs body; an error is logged and answered with failure().
template <typename Body, typename Failure>
PageAnswer GuardedBy(Game& game, const PageSite& site, Failure&& failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    LogPageError(game, site, e);
    return failure();
  }
}

// Runs body; an error is logged and gives the message page with icon "L", the title and
// the page's own failure text.
template <typename Body>
PageAnswer Guarded(Game& game, const PageSite& site, std::string_view title, std::string_view failure, Body&& body) {
  return GuardedBy(game, site, [&] { return Message(game, "L", title, failure); }, std::forward<Body>(body));
}
template <typename Body>
PageAnswer Guarded(const PageCall& call, std::string_view title, std::string_view failure, Body&& body) {
  return Guarded(call.game, SiteOf(call), title, failure, std::forward<Body>(body));
}

// The same for the part of a page that runs after password work: the answer goes to reply.
template <typename Body>
void GuardedReply(Game& game, const PageReply& reply, const PageSite& site, std::string_view title,
                  std::string_view failure, Body&& body) {
  reply(Guarded(game, site, title, failure, std::forward<Body>(body)));
}

}  // namespace jade
