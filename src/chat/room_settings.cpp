/*
 * Fills a RoomSettings from one room's ini file, with a default for each key read. A file that
 * can't be loaded is replaced by an empty IniFile, so one path serves both cases. Opening and
 * closing times pass through ReadTime to ParseTimeOfDay, which turns clock text into seconds.
 */
#include "chat/room_settings.h"

#include <algorithm>

#include "game/settings.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

constexpr const char* kSection = "Chat";

// The defaults are times, so a key that is no time falls back to its default.
int ReadTime(const IniFile& ini, const char* key, const char* default_text) {
  // The default is parsed on each call, even when the key holds a valid time, and is dereferenced
  // unchecked: default_text must itself be a valid time.
  return ParseTimeOfDay(ini.ReadString(kSection, key, default_text)).value_or(*ParseTimeOfDay(default_text));
}

}  // namespace

std::optional<int> ParseTimeOfDay(const std::string& text) {
  // Digits only, read with a bound: an overflowing field must not wrap into a valid time.
  int fields[3] = {0, 0, 0};
  size_t count = 0, i = 0;
  // One field per turn. "8:30" gives 8, then 30, and ends with count 2: 8*3600 + 30*60 = 30600.
  while (true) {
    size_t start = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Capped at 100, which is above both limits tested below, so a long number is still refused
      // while leading zeros do no harm.
      value = std::min(value * 10 + (text[i] - '0'), 100LL);
    }
    // An empty field ends here: "", "8::30" and "8:30:" are no times.
    if (i == start) return std::nullopt;
    fields[count++] = static_cast<int>(value);
    // Leaving at the third field also keeps the next write inside fields; text left over, as in
    // "1:2:3:4", is refused after the loop.
    if (i == text.size() || count == 3) break;
    if (text[i++] != ':') return std::nullopt;
  }
  if (count < 2 || i != text.size()) return std::nullopt;
  int h = fields[0], m = fields[1], s = fields[2];
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

void LoadRoomSettings(const std::string& path, const Settings& game, RoomSettings& r,
                      const std::function<void()>& note_missing) {
  auto loaded = IniFile::Load(path);
  if (!loaded && note_missing) note_missing();
  IniFile ini = loaded ? *loaded : IniFile();
  auto integer = [&](const char* key, int def) { return ini.ReadInteger(kSection, key, def); };
  // Any non-zero number turns a flag on, negative ones included.
  auto flag = [&](const char* key, int def) { return ini.ReadInteger(kSection, key, def) != 0; };
  auto text = [&](const char* key, const std::string& def) { return ini.ReadString(kSection, key, def); };

  r.BiWu = flag("BiWu", 0);
  if (r.BiWu) {
    r.BW_Base_SM = integer("BW_Base_SM", 500);
    // game.Date goes into the default as SQL text at load time, so a later change to it shows only
    // after another load.
    r.BiWuSQL = text("BiWuSQL", "C7='被打下擂台',C11='眠',N11=0,D2=" + game.Date + "+0.05");
    r.BiWuOnlyMember = flag("BiWuOnlyMember", 1);
    r.BW_Base_TL = integer("BW_Base_TL", 100);
    r.BW_Interval = integer("BW_Interval", 15);
    r.BW_Resume = integer("BW_Resume", 25);
    r.BW_Percentage = integer("BW_Percentage", 1);
  }
  r.Dice = flag("Dice", 0);
  r.DianXue = flag("DianXue", 1);
  r.ProtectOnlyMember = flag("ProtectOnlyMember", 1);
  r.ChangeName = integer("ChangeName", 100);
  r.Interval = integer("Interval", 60);
  r.ReFresh = integer("ReFresh", 10);
  r.Protect = integer("Protect", 0);
  r.ProtectTime = integer("ProtectTime", 20);
  r.Max_ShouLie = integer("Max_ShouLie", 9999);
  r.MaxLevel = integer("MaxLevel", 10000);
  r.MinLevel = integer("MinLevel", -10000);
  r.JinYan = integer("JinYan", 0);
  // Dividing by 10.0 keeps the fraction: 15 becomes 1.5, where an integer division would give 1.
  r.PaoYin = integer("PaoYin", 1) / 10.0;
  r.PaoNei = integer("PaoNei", 1) / 10.0;
  r.RoomName = text("RoomName", "本室");
  r.NPC_RND = integer("NPC_RND", 400);
  r.NPC = flag("NPC", 0);
  r.Firearm = flag("Firearm", 0);
  r.Challenge = flag("Challenge", 0);
  r.Fishing = integer("Fishing", 120);
  r.Fish = integer("Fish", 300);
  // The two times are read independently and not compared, so a start later than the end is stored
  // as it is.
  r.Qu_StartTime = ReadTime(ini, "Qu_StartTime", "00:00:01");
  r.Qu_EndTime = ReadTime(ini, "Qu_EndTime", "23:59:00");
  r.Qu_Admin_Len = integer("Qu_Admin_Len", 0);
  r.IP_Admin_Len = integer("IP_Admin_Len", 0);
  r.Glom = flag("Glom", 1);
  r.Attack = flag("Attack", 1);
  r.ForMember = flag("ForMember", 0);
  r.Admin = text("Admin", "管理员");
  r.Admin2 = text("Admin2", "六扇门");
}

}  // namespace jade
