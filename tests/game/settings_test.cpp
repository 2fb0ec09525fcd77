/*
 * Checks how settings come out of INI text: the values that apply when no file is found, and the
 * changes made to some of them on the way in. One test loads a path that does not exist and
 * expects both the callback and the full set of defaults. The other passes short pieces of text
 * through Read, which puts them under the [System] heading, and lets each case check the field it
 * touches.
 */
#include "game/settings.h"

#include <gtest/gtest.h>

#include "platform/ini_file.h"

namespace jade {
namespace {

Settings Read(const std::string& system_lines) { return ReadSettings(IniFile::Parse("[System]\n" + system_lines)); }

TEST(Settings, DefaultsOfEveryKind) {
  bool missing_noted = false;
  Settings s = LoadSettings("/nonexistent/jade.ini", [&] { missing_noted = true; });
  EXPECT_TRUE(missing_noted);
  EXPECT_EQ(s.Witting, 10000);
  EXPECT_EQ(s.PageSize, 15);
  EXPECT_EQ(s.AD, "");
  EXPECT_TRUE(s.DianXueOnlyMember);
  EXPECT_FALSE(s.Register);
  EXPECT_FALSE(s.GuestLogin);
  EXPECT_TRUE(s.tick);
  EXPECT_EQ(s.YaoPinNumber, "10");
  EXPECT_EQ(s.Scout, "");
  EXPECT_EQ(s.ProtectMP, ";高级管理员;管理员;六扇门;");
  EXPECT_DOUBLE_EQ(s.Multiple, 2.0);
  EXPECT_EQ(s.Date, "Now()");
  EXPECT_EQ(s.Login, "N4=(N1+N2)/2000+N5/50-abs(N12*50)");
  EXPECT_EQ(s.Message, "请大家保护好自己的帐号，不要随便把密码告诉别人。");
  EXPECT_EQ(s.PowerAdmin, "高级管理员");
  EXPECT_EQ(s.BaseSM, "0");
  EXPECT_EQ(s.GetID, "500");
  EXPECT_EQ(s.ID_Delete, "3");
  EXPECT_EQ(s.DSN, "JADE50");
  EXPECT_EQ(s.AdminPort, 0);
  EXPECT_EQ(s.ADMDir, "");
  EXPECT_EQ(s.EnabledIP, "");
  EXPECT_EQ(s.LogDir, "");
  EXPECT_EQ(s.WWWDir, "www/");
  EXPECT_EQ(s.INCDir, "inc/");
  EXPECT_EQ(s.Rooms, 3);
  EXPECT_EQ(s.SqliteSynchronous, "FULL");
  EXPECT_EQ(s.GatherTimerIntervalMs(), 240000);
}

// Several values are not stored as written. Multiple is given in tenths, so 15 reads as 1.5; Rooms
// is held between 1 and 20, so 50 becomes 20. Delimiters are put around both lists, but an empty
// Scout stays empty while an empty ProtectMP becomes ";;".
TEST(Settings, SpecialHandlingWhileReading) {
  struct Case {
    const char* line;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {"Scout=甲,乙", [](const Settings& s) { EXPECT_EQ(s.Scout, ",甲,乙,"); }},
      {"Scout=", [](const Settings& s) { EXPECT_EQ(s.Scout, ""); }},
      {"ProtectMP=", [](const Settings& s) { EXPECT_EQ(s.ProtectMP, ";;"); }},
      {"ProtectMP=少林", [](const Settings& s) { EXPECT_EQ(s.ProtectMP, ";少林;"); }},
      {"Multiple=15", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.Multiple, 1.5); }},
      {"YaoPinNumber=25", [](const Settings& s) { EXPECT_EQ(s.YaoPinNumber, "25"); }},
      {"YaoPinNumber=abc", [](const Settings& s) { EXPECT_EQ(s.YaoPinNumber, "10"); }},
      {"PageSize=12abc", [](const Settings& s) { EXPECT_EQ(s.PageSize, 15); }},
      {"PageSize=0", [](const Settings& s) { EXPECT_EQ(s.PageSize, 0); }},  // no range check
      {"Register=2", [](const Settings& s) { EXPECT_TRUE(s.Register); }},
      {"tick=0", [](const Settings& s) { EXPECT_FALSE(s.tick); }},
      {"Gather_Timer=40\nBaseInterval=20", [](const Settings& s) { EXPECT_EQ(s.GatherTimerIntervalMs(), 60000); }},
      {"WWWDir=/srv/jade/www", [](const Settings& s) { EXPECT_EQ(s.WWWDir, "/srv/jade/www/"); }},
      {"LogDir=logs", [](const Settings& s) { EXPECT_EQ(s.LogDir, "logs/"); }},
      {"Rooms=0", [](const Settings& s) { EXPECT_EQ(s.Rooms, 1); }},
      {"Rooms=50", [](const Settings& s) { EXPECT_EQ(s.Rooms, 20); }},
      {"pagesize=7", [](const Settings& s) { EXPECT_EQ(s.PageSize, 7); }},
  };
  for (const auto& c : cases) {
    // The expectations fail inside the lambdas, which do not know their case; the trace adds the
    // INI line to the failure message.
    SCOPED_TRACE(c.line);
    c.check(Read(c.line));
  }
}

}  // namespace
}  // namespace jade
