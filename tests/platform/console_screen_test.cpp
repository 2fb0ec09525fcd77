// Log lines as the systemd journal takes them.
#include "platform/console_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/encoding.h"

namespace jade {
namespace {

// The priority follows the message: failures get 3, a lost connection being restored gets 4, and
// the other lines get 6. A line that lacks a date with a time after it is kept whole, even if it
// is nothing but a date.
TEST(JournalLine, DropsTheDateAndGivesAPriority) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"2026-12-13 9:05:00 系统开始运行。", "<6>系统开始运行。"},
      {"2026-12-13 19:05:00 重新载入INC定义信息失败，原有定义仍然有效：x", "<3>重新载入INC定义信息失败，原有定义仍然有效：x"},
      {"2026-12-13 19:05:00 State.xsl 出错（角色 7）：no such table", "<3>State.xsl 出错（角色 7）：no such table"},
      {"2026-12-13 19:05:00 数据库连接中断，正在重连：gone", "<4>数据库连接中断，正在重连：gone"},
      {"no date here", "<6>no date here"},
      {"2026-12-13", "<6>2026-12-13"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JournalLine(c.line), c.expected) << WireToUtf8(c.line);
  }
}

TEST(JournalLine, TheJournalIsRecognisedByTheStreamItNamed) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(fileno(file), &st), 0);
  // systemd puts the device and inode number of the stream into JOURNAL_STREAM, joined by a colon,
  // so a temporary file can play the journal here.
  std::string name = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  ::setenv("JOURNAL_STREAM", name.c_str(), 1);
  EXPECT_TRUE(IsJournalStream(fileno(file)));
  ::setenv("JOURNAL_STREAM", (name + "1").c_str(), 1);
  // The extra digit names another inode, so the variable being set is not enough.
  EXPECT_FALSE(IsJournalStream(fileno(file)));
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(IsJournalStream(fileno(file)));
  std::fclose(file);
}

}  // namespace
}  // namespace jade
