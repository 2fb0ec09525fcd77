#include <gtest/gtest.h>

#include <filesystem>

#include "http/response.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

class StaticFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    www_ = site_.Path() + "/www/";
    site_.Write("www/pic.gif", "GIF89a-bytes");
    site_.Write("www/page.html", "<p>x</p>");
    site_.Write("www/UPPER.HTM", "<p>y</p>");
    std::filesystem::create_directories(site_.File("www/dir"));
    site_.Write("secret.txt", "not for the web");
  }
  // Folds the outcomes into one string: no answer at all, an answer marked missing, or the bytes
  // as sent.
  std::string Answer(const std::string& path, const std::string& since = "") {
    auto answer = StaticFileAnswer(www_, path, since);
    return !answer ? "<none>" : answer->missing ? "<missing>" : answer->Bytes();
  }
  test::TempSite site_;
  std::string www_;
};

TEST_F(StaticFileTest, FilesDatesAndContentTypes) {
  std::string date = FormatHttpDate(*LastWriteTime(site_.File("www/pic.gif")));
  EXPECT_EQ(Answer("pic.gif"), "HTTP/1.1 200 OK\r\nServer: JADE Server/1.2\r\nLast-Modified: " + date +
                                   "\r\nAccept-Ranges: bytes\r\nContent-Type: */*\r\nContent-Length: 12\r\n\r\nGIF89a-bytes");
  EXPECT_EQ(Answer("pic.gif", date), "HTTP/1.1 304 Not Modified\r\nServer: JADE Server/1.2\r\nContent-Length: 0\r\n\r\n");
  std::string almost = date;
  // This is the first digit of the day. One changed character is enough for the whole file to be
  // sent again, so the dates have to match exactly.
  almost[5] = almost[5] == '1' ? '2' : '1';
  EXPECT_NE(Answer("pic.gif", almost).find("200 OK"), std::string::npos);
  EXPECT_NE(Answer("page.html").find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(Answer("UPPER.HTM").find("Content-Type: */*\r\n"), std::string::npos);
  EXPECT_NE(Answer("").find("Content-Type: text/html\r\n"), std::string::npos);  // index.htm
  EXPECT_EQ(Answer("dir"), "<none>");  // exists but cannot be read: the error answer

  // A file that changes is served afresh, though it was kept in memory.
  site_.Write("www/pic.gif", "GIF89a-other-bytes");
  EXPECT_NE(Answer("pic.gif").find("Content-Length: 18\r\n\r\nGIF89a-other-bytes"), std::string::npos);
}

TEST_F(StaticFileTest, ScriptsAndStyleSheetsSayWhatTheyAre) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"js/app.js", "application/javascript"}, {"style.css", "text/css"}, {"pages.htm.js", "text/html"},
      {"app.JS", "*/*"},  // as with ".htm", the case counts
      {"app.json", "*/*"},
  };
  for (const auto& c : cases) {
    site_.Write(std::string("www/") + c.path, "x");
    EXPECT_NE(Answer(c.path).find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos) << c.path;
  }
}

TEST_F(StaticFileTest, MissingAndEscapingPathsAreMissingFiles) {
  // The outside paths get the same answer as a file that does not exist. The last one is taken
  // literally, as the path is not decoded.
  for (const char* path : {"nofile.htm", "../secret.txt", "dir/../../secret.txt", "..\\secret.txt", "/etc/passwd",
                           "%2e%2e/secret.txt"}) {
    EXPECT_EQ(Answer(path), "<missing>") << path;
  }
}

}  // namespace
}  // namespace jade
