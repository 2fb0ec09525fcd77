/*
 * Checks the helpers for ID lists, kept as comma-separated text behind a leading 0 that stands for
 * no entry, and the words that mark an ended account.
 */
#include "db/game_data.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

TEST(RemoveListItem, RemovesFirstWholeEntryOnly) {
  struct Case {
    const char* list;
    const char* item;
    bool removed;
    const char* after;
  } cases[] = {
      {"0,12,15,15", "15", true, "0,12,15"},
      {"0,12", "12", true, "0"},
      {"0,12", "1", false, "0,12"},    // a prefix of an entry is no entry
      {"0,12", "2", false, "0,12"},    // nor a suffix
      {"0,12", "", false, "0,12"},
      {"0", "0", false, "0"},          // the leading 0 is never an entry
      {"0,5,12,5", "5", true, "0,12,5"},
  };
  for (const auto& c : cases) {
    // RemoveListItem edits its argument in place, so each case works on its own copy.
    std::string list = c.list;
    EXPECT_EQ(RemoveListItem(list, c.item), c.removed) << c.list << " - " << c.item;
    EXPECT_EQ(list, c.after) << c.list << " - " << c.item;
  }
}

TEST(IdLists, ItemsCountAndAppend) {
  EXPECT_EQ(ListItems("0"), std::vector<std::string>{});
  EXPECT_EQ(ListItems("0,12,15,15"), (std::vector<std::string>{"12", "15", "15"}));
  // Duplicates count separately, and "1" does not match inside "12" or "15".
  EXPECT_EQ(CountListItem("0,12,15,15", "15"), 2);
  EXPECT_EQ(CountListItem("0,12,15,15", "1"), 0);
  EXPECT_EQ(AppendListItem("0", "7"), "0,7");
}

TEST(AccountEndMarkers, NeverPasswords) {
  EXPECT_TRUE(IsAccountEndMarker("KillMe"));
  EXPECT_TRUE(IsAccountEndMarker("斩首"));
  EXPECT_TRUE(IsAccountEndMarker("继承"));
  // The match is case-sensitive, and an empty text is no marker.
  EXPECT_FALSE(IsAccountEndMarker("killme"));
  EXPECT_FALSE(IsAccountEndMarker(""));
}

}  // namespace
}  // namespace jade
