// What pages give back: the message page, the not-logged-in script, the chat message
// line, and the session check of a logged-in player.
#pragma once

#include <string>
#include <string_view>

#include "db/database.h"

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
// attribute): backslash, both quotes, CR, LF and "</" are escaped; the browser shows
// the same characters.
std::string ScriptText(std::string_view value);

// A value for a link: every byte but letters, digits and "-_.~" percent-encoded.
std::string UrlComponent(std::string_view value);

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

// A session token as it is issued: 1 to 9 digits without a leading zero.
bool IsValidSessionToken(std::string_view token);

struct SessionCheck {
  enum class Outcome { kNotLoggedIn, kUnknownSession, kValid };
  Outcome outcome = Outcome::kNotLoggedIn;
  int id = 0;
  ResultSet row;  // the requested columns of the player's row when valid
  bool Valid() const { return outcome == Outcome::kValid; }
  // The answer to a failed check: the not-logged-in script or "你是否未登录？".
  std::string Refusal(const Settings& settings) const;
};

// The session of the ID and Rnd cookies against Y.C7; columns is a list of Y columns
// written by the caller ("C7,N6,N8").
SessionCheck CheckSession(Database& db, std::string_view cookies, std::string_view columns);

}  // namespace jade
