#include "platform/encoding.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

TEST(Encoding, WireCharactersAreStepsOfOneTwoOrFourBytes) {
  std::string s = "a中\x95\x5C" "b\x81\x30\x81\x30";  // ASCII, GB2312, GBK with a 0x5C trail, ASCII, GB18030 four-byte
  EXPECT_EQ(WireCharLength(s, 0), 1u);
  EXPECT_EQ(WireCharLength(s, 1), 2u);
  EXPECT_EQ(WireCharLength(s, 3), 2u);  // the trail 0x5C is no backslash
  EXPECT_EQ(WireCharLength(s, 5), 1u);
  EXPECT_EQ(WireCharLength(s, 6), 4u);
  EXPECT_EQ(WireCharLength("\xB0", 0), 1u);  // a lead byte at the very end stands alone
}

TEST(Encoding, TruncationNeverSplitsACharacter) {
  std::string s = "ab中文";  // 2 + 2 + 2 bytes
  EXPECT_EQ(TruncateWire(s, 6), s);
  EXPECT_EQ(TruncateWire(s, 5), "ab中");
  EXPECT_EQ(TruncateWire(s, 4), "ab中");
  EXPECT_EQ(TruncateWire(s, 3), "ab");
  EXPECT_EQ(TruncateWire(s, 0), "");
}

TEST(Encoding, ConvertsBetweenWireTextAndUtf8) {
  std::string wire = "青石坊 jade ¤";
  std::string utf8 = WireToUtf8(wire);
  EXPECT_EQ(utf8, "\xE9\x9D\x92\xE7\x9F\xB3\xE5\x9D\x8A jade \xC2\xA4");
  EXPECT_EQ(Utf8ToWire(utf8), wire);
  EXPECT_EQ(WireToUtf8("\x95\x5C"), "\xE6\x98\x9E");  // a GBK character outside GB2312 stays intact
  EXPECT_EQ(Utf8ToWire(WireToUtf8("\x95\x5C")), "\x95\x5C");
  EXPECT_EQ(WireToUtf8("a\xFF" "b"), "a?b");           // a byte that is no character
  EXPECT_EQ(Utf8ToWire("a\xC3" "b"), "a?b");
}

TEST(Encoding, FileTextMayBeUtf8OrGb2312) {
  std::string utf8 = "\xE6\x8E\x8C\xE9\x97\xA8";  // 掌门 in UTF-8
  EXPECT_EQ(FileTextToWire(utf8), "掌门");
  EXPECT_EQ(FileTextToWire("\xEF\xBB\xBF" + utf8), "掌门");
  EXPECT_EQ(FileTextToWire("掌门"), "掌门");  // already GB2312
  EXPECT_EQ(FileTextToWire("plain"), "plain");
}

}  // namespace
}  // namespace jade
