// What pages give back: the message page, the not-logged-in script, the chat message
// line, and the shape of a session token.
#pragma once

#include <string>
#include <string_view>


namespace jade {

struct Settings;
class Clock;

// alert('你未登录，系统拒绝访问该页\n请关闭本窗口重新登录。') with \n as the two characters.
extern const std::string kNotLoggedInScript;

// icon "L" (refusals and errors) or "J" (success). A whole HTML page, or with
// MsgBoxType not 0 a redirect to MsgBox.htm.
std::string BuildMessagePage(const Settings& settings, std::string_view icon, std::string_view title,
                             std::string_view text);

// <script>parent.ShowSay('colour','kind','speaker','qualifier','target','text','time','extra')</script>
// Values are inserted as they are: a value that comes from a player or the database must
// pass ScriptText first.
std::string FormatSay(const Clock& clock, std::string_view colour, std::string_view kind, std::string_view speaker,
                      std::string_view qualifier, std::string_view target, std::string_view text,
                      std::string_view extra = {});

// A value made safe for a single- or double-quoted script string (and for an HTML
// attribute), whatever bytes precede or follow it: first made well-formed GBK (a high
// byte that starts no whole character is dropped), then backslash, both quotes, CR, LF
// and "</" are escaped. The browser shows the same characters.
std::string ScriptText(std::string_view value);

// A value from a request or the database shown as HTML text: "<", ">", "&" and quotes escaped.
std::string HtmlText(std::string_view value);

// A value for a link: every byte but letters, digits and "-_.~" percent-encoded.
std::string UrlComponent(std::string_view value);

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

inline constexpr size_t kSessionTokenDigits = 18;
// A session token as it is issued: 1 to kSessionTokenDigits digits without a leading zero.
bool IsValidSessionToken(std::string_view token);

}  // namespace jade
