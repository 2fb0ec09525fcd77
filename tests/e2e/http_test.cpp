// The game port of the real binary, spoken to over loopback.
#include <gtest/gtest.h>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

using test::HttpClient;

class GamePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Write("www/pic.gif", std::string("GIF89a\x01\x00\x01\x00", 10));
    ASSERT_EQ(test::RunServerCommand(site_.Path(), {"init-db"}).exit_status, 0);
    port_ = test::FreePortRange(5);
    server_ = std::make_unique<test::ServerProcess>(site_.Path(), port_);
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

  auto picture = client.Get("/pic.gif");  // the same connection stays open
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Header("Content-Type"), "*/*");
  EXPECT_EQ(picture->body.size(), 10u);
  std::string date = picture->Header("Last-Modified");
  ASSERT_EQ(date.size(), 29u);

  HttpClient second_visit(port_);
  auto again = second_visit.Get("/pic.gif", "If-Modified-Since: " + date + "\r\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status_line, "HTTP/1.1 304 Not Modified");
  EXPECT_EQ(again->body, "");
}

TEST_F(GamePortTest, MissingFilesTraversalExitAndUnknownPosts) {
  HttpClient client(port_);
  auto missing = client.Get("/nofile.htm");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status_line, "HTTP/1.1 200 OK");
  EXPECT_NE(missing->body.find("你要访问的文件nofile.htm不存在。"), std::string::npos);

  auto traversal = client.Get("/../jade.ini");
  ASSERT_TRUE(traversal);
  EXPECT_NE(traversal->body.find("不存在。"), std::string::npos);
  EXPECT_EQ(traversal->body.find("[System]"), std::string::npos);

  auto exit = client.Get("/Exit.xsl");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->body, "<script>history.go(-3)</script>");
  EXPECT_NE(exit->head.find("Set-Cookie: ID=; path=/; SameSite=Lax\r\nSet-Cookie: PwdS=; path=/; SameSite=Lax\r\n"
                            "Set-Cookie: Pwd=; path=/; SameSite=Lax\r\nSet-Cookie: Rnd=; path=/; SameSite=Lax\r\n"),
            std::string::npos);

  client.SendRaw("POST /NoSuchPage.xsl HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1");
  auto next = client.Get("/Exit.xsl");  // the unknown POST got nothing; this answer is the GET's
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "<script>history.go(-3)</script>");
}

TEST_F(GamePortTest, HostileClientsAreDroppedAndOthersStillServed) {
  HttpClient huge(port_);
  huge.SendRaw("GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'));
  EXPECT_TRUE(huge.ClosedByServer());

  HttpClient big_body(port_);
  big_body.SendRaw("POST /Login.xsl HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
  EXPECT_TRUE(big_body.ClosedByServer());

  HttpClient garbage(port_);
  std::string noise;
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919) % 256);
  garbage.SendRaw(noise);

  HttpClient good(port_);
  auto answer = good.Get("/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status_line, "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace jade
