// Vocabulary of the game tables: the state words of Y.C11, the markers that end an
// account, and the id lists of Y.C10 (martial arts) and Y.C20 (goods), which are "0"
// followed by "," + id per entry, for example "0,12,15,15".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace jade {

// Y.C11 state words.
namespace state {
inline constexpr const char* kNormal = "无";
inline constexpr const char* kDead = "死";
inline constexpr const char* kBeaten = "败";
inline constexpr const char* kJail = "狱";
inline constexpr const char* kCriminal = "刑";
inline constexpr const char* kDetained = "拘";
inline constexpr const char* kConfined = "禁";
inline constexpr const char* kAsleep = "眠";
inline constexpr const char* kMute = "哑";
}  // namespace state

// Y.C1 values that end an account; no password ever matches them.
inline constexpr const char* kAccountEndMarkers[] = {"KillMe", "斩首", "继承"};
bool IsAccountEndMarker(std::string_view stored_password);

// The text for "no relation" (spouse, master, sect, heir ...).
inline constexpr const char* kNone = "无";

// The NPC robber's name in the rooms.
inline constexpr const char* kRobberName = "robber";
// Names nobody may take as a guest or by renaming in a room: the system's own speakers.
inline bool IsReservedName(std::string_view name) {
  return name == "大家" || name == "系统" || name == kRobberName;
}

// The longest texts a player may store, in bytes (a Chinese character is two): the name
// of an art, a sect, a profession or an introducer; a title, a status text or an e-mail
// address; a description or an introduction. Where a setting bounds a text (SF_Max_Length),
// the setting holds.
inline constexpr size_t kNameTextBytes = 20;
inline constexpr size_t kTitleTextBytes = 40;
inline constexpr size_t kDescriptionTextBytes = 200;
struct StoredText {
  std::string_view what;  // as the refusal names it: "武功名称"
  std::string_view text;
  size_t limit;
};
// "" when every text fits its limit; else the refusal for the first that does not.
std::string TooLongText(std::initializer_list<StoredText> texts);

// The spouse of Y.C5 after a divorce.
inline constexpr const char* kDivorced = "(离婚)";
// Whether a Y.C5 value names a spouse.
inline bool IsMarriedTo(std::string_view spouse) { return !spouse.empty() && spouse != kNone && spouse != kDivorced; }

// An id list with no entries.
inline constexpr const char* kEmptyIdList = "0";

// Removes the first whole entry "," + item from the list; false (list unchanged) when the
// item is empty or not an entry. Removing 15 from "0,12,15,15" gives "0,12,15".
bool RemoveListItem(std::string& list, std::string_view item);

// The entries of a list, without the leading "0".
std::vector<std::string> ListItems(std::string_view list);
// Number of entries equal to item.
int CountListItem(std::string_view list, std::string_view item);
// The list with "," + item appended.
std::string AppendListItem(std::string_view list, std::string_view item);

}  // namespace jade
