// The game port of the real binary, spoken to over loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <sstream>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

using test::HttpClient;

// Each test gets its own site, ports and server. The server is declared after the site, so it is
// destroyed, and thereby stopped, before the site is.
class GamePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The length is given because the data holds NUL bytes, at which a plain C string would end: 6
    // letters and 4 bytes make the 10 that the picture test expects.
    site_.Write("www/pic.gif", std::string("GIF89a\x01\x00\x01\x00", 10));
    ASSERT_EQ(test::RunServerCommand(site_.Path(), {"init-db"}).exit_status, 0);
    port_ = test::FreePortRange(5);
    // The server starts with a low soft descriptor limit, as from a default shell.
    struct rlimit ours {};
    ::getrlimit(RLIMIT_NOFILE, &ours);
    // A child inherits its limits through fork and exec, so this process lowers its own just
    // around the start and then puts them back. A soft limit of 1024 becomes 512, one of 256
    // stays; the hard limit is untouched, which leaves the server room to raise its own.
    struct rlimit low = ours;
    low.rlim_cur = std::min<rlim_t>(ours.rlim_cur, 512);
    ::setrlimit(RLIMIT_NOFILE, &low);
    server_ = std::make_unique<test::ServerProcess>(site_.Path(), port_);
    ::setrlimit(RLIMIT_NOFILE, &ours);
    ASSERT_TRUE(server_->WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server_->Output();
  }
  test::TempSite site_;
  int port_ = 0;
  std::unique_ptr<test::ServerProcess> server_;
};

TEST_F(GamePortTest, IndexPicturesAndTheSecondVisit) {
  HttpClient client(port_);
  auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(index->Header("Content-Type"), "text/html");
  EXPECT_EQ(index->body, *ReadWholeFile(site_.File("www/index.htm")));
  // Only the game's own pages (its port and the rooms', on the host asked for) may frame it.
  std::string ports;
  for (int k = 0; k <= 3; ++k) ports += " http://localhost:" + std::to_string(port_ + k);
  std::string frame_policy = "frame-ancestors 'self'" + ports;
  EXPECT_EQ(index->Header("Content-Security-Policy"), frame_policy);
  auto page = client.Get("/Info.xsl");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Header("Content-Security-Policy"), frame_policy);

  auto picture = client.Get("/pic.gif");  // the same connection stays open
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Header("Content-Type"), "*/*");
  EXPECT_EQ(picture->body.size(), 10u);
  std::string date = picture->Header("Last-Modified");
  // An HTTP date in its fixed form is 29 characters long. A missing header gives an empty string
  // and stops the test here, before the date is sent back.
  ASSERT_EQ(date.size(), 29u);

  HttpClient second_visit(port_);
  // The server's own date is returned unchanged, so the file cannot be newer than what this
  // visitor claims to have.
  auto again = second_visit.Get("/pic.gif", "If-Modified-Since: " + date + "\r\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status_line, "HTTP/1.1 304 Not Modified");
  EXPECT_EQ(again->body, "");
}

TEST_F(GamePortTest, TheDescriptorLimitIsRaisedToItsMaximum) {
  auto limits = ReadWholeFile("/proc/" + std::to_string(server_->Pid()) + "/limits");
  ASSERT_TRUE(limits);
  std::istringstream lines(*limits);
  std::string line;
  // The loop body is empty on purpose: it stops with the wanted row still in line.
  while (std::getline(lines, line) && line.rfind("Max open files", 0) != 0) {
  }
  // The row's name contains spaces, so it is cut off first; the next two words are then the soft
  // and the hard limit.
  std::istringstream fields(line.substr(std::string("Max open files").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  // With a hard limit of 4096 the soft one must be 4096 as well. An unlimited hard limit has no
  // number to copy, and 1048576 is expected then.
  EXPECT_EQ(soft, hard == "unlimited" ? "1048576" : hard) << line;
}

// Everything up to the directory request goes over one connection, so the test also shows that
// missing files and unknown pages do not close it or put its answers out of step.
TEST_F(GamePortTest, MissingFilesTraversalExitAndUnknownPosts) {
  HttpClient client(port_);
  auto missing = client.Get("/nofile.htm");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status_line, "HTTP/1.1 200 OK");
  EXPECT_NE(missing->body.find("你要访问的文件nofile.htm不存在。"), std::string::npos);
  auto markup = client.Get("/<svg/onload=alert('x')>&.htm");  // the path comes back as text
  ASSERT_TRUE(markup);
  EXPECT_EQ(markup->status_line, "HTTP/1.1 200 OK");
  EXPECT_NE(markup->body.find("你要访问的文件&lt;svg/onload=alert(&#39;x&#39;)&gt;&amp;.htm不存在。"), std::string::npos)
      << markup->body;
  EXPECT_EQ(markup->body.find("<svg"), std::string::npos);

  auto traversal = client.Get("/../jade.ini");
  ASSERT_TRUE(traversal);
  EXPECT_NE(traversal->body.find("不存在。"), std::string::npos);
  // The refusal text alone would not rule out a leak, so the section heading of jade.ini must be
  // absent too.
  EXPECT_EQ(traversal->body.find("[System]"), std::string::npos);

  auto exit = client.Get("/Exit.xsl");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->body, "<script>history.go(-3)</script>");
  EXPECT_NE(exit->head.find("Set-Cookie: ID=; path=/; SameSite=Lax\r\nSet-Cookie: PwdS=; path=/; SameSite=Lax\r\n"
                            "Set-Cookie: Pwd=; path=/; SameSite=Lax\r\nSet-Cookie: Rnd=; path=/; SameSite=Lax\r\n"),
            std::string::npos);

  for (const char* page : {"/NoSuchPage.xsl", "/ReSet.xsl"}) {  // unknown, nothing to say
    auto empty = client.Post(page, "ID=0");
    ASSERT_TRUE(empty) << page;
    EXPECT_EQ(empty->status_line, "HTTP/1.1 200 OK");
    // Read treats an absent length as zero, so an empty body proves little; the header itself is
    // compared to be sure the server sent it.
    EXPECT_EQ(empty->Header("Content-Length"), "0");
  }
  auto next = client.Get("/Exit.xsl");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "<script>history.go(-3)</script>");

  // Uses a connection of its own, because the server closes it after this error.
  HttpClient directory(port_);
  auto error = directory.Get("/js");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status_line, "HTTP/1.1 500 Internal Server Error");
  EXPECT_NE(error->body.find("程序内部出错！"), std::string::npos);
  EXPECT_TRUE(directory.ClosedByServer());
}

TEST_F(GamePortTest, HostileClientsAreDroppedAndOthersStillServed) {
  HttpClient huge(port_);
  // The blank line that ends a head never comes, so the server has to give up on size, not wait
  // for the rest.
  huge.SendRaw("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'));
  EXPECT_TRUE(huge.ClosedByServer());

  struct Refused {
    const char* request;
    const char* status_line;
  } refused[] = {
      {"POST /Login.xsl HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"POST /Login.xsl HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nID=1&\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
  };
  // Each refusal ends its connection, so every case opens a new one. The first case announces a
  // million bytes and sends none: the answer has to come from the head alone.
  for (const auto& r : refused) {
    HttpClient client(port_);
    client.SendRaw(r.request);
    auto answer = client.Read();
    ASSERT_TRUE(answer) << r.request;
    EXPECT_EQ(answer->status_line, r.status_line);
    EXPECT_TRUE(client.ClosedByServer()) << r.request;
  }

  HttpClient closing(port_);
  auto last = closing.Get("/", "Connection: close\r\n");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->status_line, "HTTP/1.1 200 OK");
  EXPECT_TRUE(closing.ClosedByServer());

  HttpClient garbage(port_);
  std::string noise;
  // A fixed formula gives the same noise in every run. Since 7919 is odd, any 256 steps in a row
  // pass through all byte values, NUL and line ends included; the sequence begins 0, 239, 222.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919) % 256);
  garbage.SendRaw(noise);

  // Nothing is asked of the noisy connection itself. What counts is that a newcomer is served
  // while it is still open on this side.
  HttpClient good(port_);
  auto answer = good.Get("/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status_line, "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace jade
