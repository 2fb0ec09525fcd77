// The settings of one room, read from its own file (<port>.ini, section Chat) so that
// rooms of one server can differ: levels, members only, duels, dice, its officers' sects.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace jade {

struct Settings;

struct RoomSettings {
  bool BiWu = false;
  // The duel keys are read only while BiWu is on; otherwise they keep their values.
  int BW_Base_SM = 0;
  std::string BiWuSQL;
  bool BiWuOnlyMember = false;
  int BW_Base_TL = 0, BW_Interval = 15, BW_Resume = 0, BW_Percentage = 0;
  bool Dice, DianXue, ProtectOnlyMember;
  int ChangeName, Interval, ReFresh, Protect, ProtectTime, Max_ShouLie, MaxLevel, MinLevel, JinYan;
  double PaoYin, PaoNei;  // the key's value in tenths: 1 is held as 0.1
  std::string RoomName;
  int NPC_RND;
  bool NPC, Firearm, Challenge;
  int Fishing, Fish;
  int Qu_StartTime, Qu_EndTime;  // seconds of the day
  int Qu_Admin_Len, IP_Admin_Len;
  bool Glom, Attack, ForMember;
  std::string Admin, Admin2;
};

// Reads the room's file; a missing file calls note_missing and gives the defaults. The
// duel keys keep their earlier values unless BiWu is on.
void LoadRoomSettings(const std::string& path, const Settings& game, RoomSettings& room,
                      const std::function<void()>& note_missing);

// "hh:mm:ss" (or "hh:mm") as seconds of the day; none when it is no time.
std::optional<int> ParseTimeOfDay(const std::string& text);

}  // namespace jade
