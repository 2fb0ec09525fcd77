#include "game/definitions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"

namespace jade {
namespace {

class DefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("jade-inc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    Write("sell.txt", "prices\r\n11\r\n12\r\nabc\r\n14\r\n15\r\n16\r\n17\r\n");
    Write("Html_H.txt", "<html>\n<body>");
    Write("Html_B.txt", "</body>\r\n</html>\r\n");
    Write("table.txt", "<table>\r\n<tr class=h>\r\n<tr>\r\n");
    Write("boss.txt", "掌门\r\n帮主\r\n");
    Write("style.txt", "<b>BODY</b>\r\n");
    Write("fish.txt", "鲤鱼\n草鱼\n鲫鱼\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteSmallFile(Path(name), text)); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Dir() const { return dir_.string() + "/"; }

  std::filesystem::path dir_;
  std::vector<std::string> log_;
  std::function<void(const std::string&)> logger_ = [this](const std::string& m) { log_.push_back(m); };
};

TEST_F(DefinitionsTest, ReadsTheSevenFilesInOrder) {
  Definitions defs;
  LoadDefinitionFiles(Dir(), defs, logger_);
  EXPECT_EQ(defs.MaterialPrices, (std::array<int, 7>{0, 11, 12, 100, 14, 15, 16}));  // "abc" gives 100
  EXPECT_EQ(defs.PageHeader, "<html>\r\n<body>\r\n");
  EXPECT_EQ(defs.PageFooter, "</body>\r\n</html>\r\n");
  EXPECT_EQ(defs.WorkList.size(), 3u);
  EXPECT_EQ(defs.FishList, (std::vector<std::string>{"鲤鱼", "草鱼", "鲫鱼"}));
  EXPECT_EQ(log_, (std::vector<std::string>{" 读入HTML页面定义。", " 读入表格HTML定义。", " 读入掌门身份定义。",
                                            " 读入特效定义。", " 读入鱼类定义。"}));
  EXPECT_TRUE(IsLeaderIdentity(defs, "帮主"));
  EXPECT_FALSE(IsLeaderIdentity(defs, "帮"));
  EXPECT_FALSE(IsLeaderIdentity(defs, "掌门人"));
}

TEST_F(DefinitionsTest, AShortSellFileLeavesTheOtherPricesAsTheyWere) {
  Definitions defs;
  defs.MaterialPrices = {0, 1, 2, 3, 4, 5, 6};
  Write("sell.txt", "prices\r\n50\r\n");
  LoadDefinitionFiles(Dir(), defs, logger_);
  EXPECT_EQ(defs.MaterialPrices, (std::array<int, 7>{0, 50, 2, 3, 4, 5, 6}));
}

TEST_F(DefinitionsTest, AnUnreadableFileStopsLoadingThere) {
  Definitions defs;
  defs.EffectList = {"old effect"};
  defs.FishList = {"old fish"};
  std::filesystem::remove(Path("boss.txt"));
  try {
    LoadDefinitionFiles(Dir(), defs, logger_);
    FAIL() << "no error for a missing boss.txt";
  } catch (const DefinitionFileError& e) {
    EXPECT_EQ(e.Path(), Path("boss.txt"));
  }
  EXPECT_EQ(defs.WorkList.size(), 3u);                             // read before the failure
  EXPECT_EQ(defs.EffectList, std::vector<std::string>{"old effect"});  // after it: unchanged
  EXPECT_EQ(defs.FishList, std::vector<std::string>{"old fish"});
  EXPECT_EQ(log_.size(), 2u);
}

}  // namespace
}  // namespace jade
