/*
 * Checks day numbers, the texts made from dates and times, and the seeded random generator against
 * fixed values, so that no result depends on the real clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace jade {
namespace {

// The fraction is the time of day: 18:00 is 18/24, hence the .75.
TEST(Clock, DayNumbersCountFrom1899_12_30) {
  EXPECT_EQ(DayNumber(CivilTime{1899, 12, 30, 0, 0, 0, 6}), 0.0);
  EXPECT_EQ(DayNumber(CivilTime{1900, 1, 1, 0, 0, 0, 1}), 2.0);
  EXPECT_EQ(DayNumber(CivilTime{1970, 1, 1, 0, 0, 0, 4}), 25569.0);
  EXPECT_EQ(DayNumber(CivilTime{2026, 12, 12, 18, 0, 0, 6}), 46368.75);
  FixedClock clock(test::kTestNow);
  EXPECT_DOUBLE_EQ(clock.NowDayNumber(), test::kTestNowDay);
}

TEST(Clock, HostFormatsOfDateAndTime) {
  FixedClock clock(test::kTestNow + 3 * 3600 + 5 * 60 + 9);  // 15:05:09 UTC
  CivilTime t = clock.NowLocal();
  EXPECT_EQ(ShortDateText(t), "2026-12-12");
  EXPECT_EQ(LongTimeText(t), "15:05:09");
  EXPECT_EQ(DateTimeText(t), "2026-12-12 15:05:09");
  EXPECT_EQ(t.weekday, 6);  // a Saturday
  // The hour is not padded, but minutes and seconds are.
  EXPECT_EQ(LongTimeText(CivilTime{2026, 1, 2, 7, 8, 9, 5}), "7:08:09");
}

TEST(Random, SeededGeneratorRepeatsAndStaysInRange) {
  Random a(42), b(42);
  for (int i = 0; i < 100; ++i) {
    int x = a.Below(5);
    EXPECT_EQ(x, b.Below(5));
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 5);
  }
  // An empty range still gives 0 rather than failing.
  EXPECT_EQ(a.Below(0), 0);
  EXPECT_EQ(a.Below(1), 0);
}

}  // namespace
}  // namespace jade
