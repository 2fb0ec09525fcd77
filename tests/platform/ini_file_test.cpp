/*
 * Parses INI text held in memory and checks what lookups return, so no file is involved. Section
 * and key names match in any letter case, and a number that is not a whole 32-bit decimal gives
 * the caller's default. Texts lose their outer blanks and quotes and are limited in length.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

TEST(IniFile, PrivateProfileRules) {
  IniFile ini = IniFile::Parse(
      "; comment\r\n"
      "[Other]\r\nPageSize=99\r\n"
      "[system]\r\n"
      "pagesize = 20 \r\n"
      "PageSize=30\r\n"  // the first occurrence counts
      "Bad=12abc\r\nEmpty=\r\nNeg=-7\r\nPlus=+7\r\nBig=99999999999\r\n"
      "Quoted=\"a b\"\r\nName=  张三  \r\n");
  EXPECT_EQ(ini.ReadInteger("System", "PageSize", 15), 20);
  EXPECT_EQ(ini.ReadInteger("Other", "PAGESIZE", 15), 99);
  EXPECT_EQ(ini.ReadInteger("System", "Missing", 15), 15);
  EXPECT_EQ(ini.ReadInteger("System", "Bad", 15), 15);
  EXPECT_EQ(ini.ReadInteger("System", "Empty", 15), 15);
  EXPECT_EQ(ini.ReadInteger("System", "Neg", 15), -7);
  EXPECT_EQ(ini.ReadInteger("System", "Plus", 15), 7);
  // The number is above INT32_MAX, and the default comes back instead of a clamped or wrapped
  // value.
  EXPECT_EQ(ini.ReadInteger("System", "Big", 15), 15);
  EXPECT_EQ(ini.ReadString("System", "Quoted", ""), "a b");
  EXPECT_EQ(ini.ReadString("System", "Name", ""), "张三");
  EXPECT_EQ(ini.ReadString("System", "Empty", "dflt"), "");  // present but empty is not missing
  EXPECT_EQ(ini.ReadString("System", "Missing", "dflt"), "dflt");
}

TEST(IniFile, TextsAreCutTo255BytesOnACharacterBoundary) {
  // The 202 plain bytes leave 53 of the 255, an odd number, so with two-byte characters one byte
  // has to stay unused.
  std::string value = "ab" + std::string(200, 'x');
  for (int i = 0; i < 40; ++i) value += "中";
  IniFile ini = IniFile::Parse("[System]\nAD=" + value + "\n");
  std::string read = ini.ReadString("System", "AD", "");
  EXPECT_EQ(read.size(), 254u);  // 202 + 26 characters of 2 bytes; the 27th would pass 255
  EXPECT_EQ(read, value.substr(0, 254));
}

TEST(ParseInt32, WholeDecimalNumbersOnly) {
  EXPECT_EQ(ParseInt32("0"), 0);
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32("2147483647"), INT32_MAX);
  // Nothing is skipped or read in part: a blank at either end spoils the number, and 2147483648 is
  // just one above INT32_MAX.
  for (const char* bad : {"", "+", "-", "2147483648", "1.5", " 1", "1 ", "0x10", "+-1", "%31"}) {
    EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace jade
