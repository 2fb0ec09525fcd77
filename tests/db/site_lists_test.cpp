// The site's lists and limits in their tables, on both engines: what each list keeps, and
// that a write racing another connection's counts both.
#include "db/site_lists.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace jade {
namespace {

class SiteListsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(holder_, GetParam(), clock_);
    test::LoadSchema(holder_->Db());
  }
  Database& Db() { return holder_->Db(); }
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<test::TestDatabase> holder_;
};

TEST_P(SiteListsTest, TheThiefListKeepsTheLastFiveDistinct) {
  ThiefList list(Db());
  for (int id = 1; id <= 6; ++id) list.Record(id);
  list.Record(6);
  EXPECT_EQ(list.Ids(), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(list.Remove(4));
  EXPECT_FALSE(list.Remove(4));
  EXPECT_FALSE(list.Contains(4));
  EXPECT_TRUE(list.Contains(2));
  list.Record(7);
  list.Record(8);
  EXPECT_EQ(list.Ids(), (std::vector<int>{3, 5, 6, 7, 8}));
}

TEST_P(SiteListsTest, BansTakeTheFirstFreeOfThirtySlotsAndALiftFreesEverySlotOfTheAddress) {
  BanTable bans(Db());
  EXPECT_TRUE(bans.Add("10.0.0.1", "甲 2026-12-12 12:00:00"));
  EXPECT_TRUE(bans.Add("10.0.0.2", "乙"));
  EXPECT_TRUE(bans.Add("10.0.0.1", "丙"));
  EXPECT_EQ(bans.Lift("10.0.0.1"), 2);
  EXPECT_EQ(bans.Lift("10.0.0.1"), 0);
  EXPECT_TRUE(bans.Add("10.0.0.3", "丁"));
  auto entries = bans.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].slot, 0);
  EXPECT_EQ(entries[0].address, "10.0.0.3");
  EXPECT_EQ(entries[1].slot, 1);
  EXPECT_EQ(entries[1].banned_by, "乙");
  for (int i = 2; i < BanTable::kSlots; ++i) EXPECT_TRUE(bans.Add("10.1.0." + std::to_string(i), "戊"));
  EXPECT_FALSE(bans.Add("10.0.0.9", "戊"));
  EXPECT_EQ(bans.Entries().size(), static_cast<size_t>(BanTable::kSlots));
}

TEST_P(SiteListsTest, ANetBarThatLogsInAgainMovesItsEntry) {
  NetBarList bars(Db());
  bars.Move("", "10.0.0.1");           // a net bar never logged in before
  bars.Move("10.0.0.9", "10.0.0.2");   // one whose last address is not on the list
  bars.Move("10.0.0.1", "10.0.0.3");   // the first, from a new address
  EXPECT_EQ(bars.Addresses(), (std::vector<std::string>{"10.0.0.3", "10.0.0.2"}));
}

TEST_P(SiteListsTest, AnAddressRegistersOnceUntilItIsForgottenOldestFirst) {
  RegistrationList recent(Db());
  EXPECT_TRUE(recent.Claim("10.0.0.1"));
  EXPECT_TRUE(recent.Claim("10.0.0.2"));
  EXPECT_FALSE(recent.Claim("10.0.0.1"));
  EXPECT_TRUE(recent.Contains("10.0.0.1"));
  recent.ForgetOldest();
  EXPECT_FALSE(recent.Contains("10.0.0.1"));
  EXPECT_EQ(recent.Addresses(), std::vector<std::string>{"10.0.0.2"});
}

// Another connection counts a failure between this one's read and write: the write finds the
// record changed, reads again and counts on from the other's count.
TEST_P(SiteListsTest, AThrottleUpdateThatRacesAnotherCountsBoth) {
  ThrottleTable table(Db(), "login");
  auto count = [](ThrottleRecord r) {
    ++r.failures;
    return r;
  };
  int steps = 0;
  ThrottleRecord r = table.Update("10.0.0.1", [&](ThrottleRecord was) {
    if (++steps == 1) ThrottleTable(Db(), "login").Update("10.0.0.1", count);  // the other process
    return count(was);
  });
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(r.failures, 2);
  EXPECT_EQ(table.Read("10.0.0.1").failures, 2);
  EXPECT_EQ(ThrottleTable(Db(), "session").Read("10.0.0.1").failures, 0);  // kinds count apart

  table.Update("10.0.0.2", [](ThrottleRecord) { return ThrottleRecord{100, 0, 200}; });
  EXPECT_EQ(table.RefusedAfter(150), (std::vector<std::pair<std::string, int64_t>>{{"10.0.0.2", 200}}));
  table.ForgetSpent(199, 60);  // 10.0.0.1's window (from 0) is over and it was never refused
  EXPECT_EQ(table.Read("10.0.0.1"), ThrottleRecord{});
  EXPECT_EQ(table.Read("10.0.0.2"), (ThrottleRecord{100, 0, 200}));
  table.ForgetSpent(200, 60);  // refused no longer
  EXPECT_EQ(table.Read("10.0.0.2"), ThrottleRecord{});
}

INSTANTIATE_TEST_SUITE_P(Engines, SiteListsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace jade
