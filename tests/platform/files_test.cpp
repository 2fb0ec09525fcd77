/*
 * Splits text into lines, then takes one scratch directory from a missing file through writing,
 * appending and overwriting to removal, so the later expectations build on the state the earlier
 * ones left.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace jade {
namespace {

TEST(Files, LinesWriteAppendAndRead) {
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  // A line end closes a line and does not open another: the blank line in the middle stays as "",
  // but nothing follows the last \r\n.
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());

  auto dir = std::filesystem::temp_directory_path() / ("jade-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "x.txt").string();
  EXPECT_FALSE(ReadWholeFile(path).has_value());
  EXPECT_TRUE(WriteSmallFile(path, "one\r\n"));
  EXPECT_TRUE(AppendToFile(path, "two\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "one\r\ntwo\r\n");
  EXPECT_TRUE(WriteSmallFile(path, "new"));
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_TRUE(LastWriteTime(path).has_value());
  EXPECT_TRUE(IsRegularFile(path));
  EXPECT_FALSE(IsRegularFile(dir.string()));
  EXPECT_TRUE(FileExists(dir.string()));
  EXPECT_FALSE(ReadWholeFile(dir.string()).has_value());  // a directory is not a readable file
  EXPECT_FALSE(AppendToFile((dir / "missing" / "x.log").string(), "x"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jade
