// The service on a loopback port in this process: with EnabledIP empty loopback gets its
// files and pages; an address outside a set EnabledIP is closed at connect without an
// answer; the tick writes the open connections into the service's status row. A request
// naming a foreign host is refused; the port is bound to loopback alone when only loopback
// is admitted; scripts and style sheets say their types; the message pages work on the port.
#include <sys/socket.h>
#include <cerrno>
#include <unistd.h>

#include "admin/admin_service.h"
#include "e2e/server_process.h"
#include "pages/page_test_support.h"

namespace jade::test {
namespace {

class AdminServiceTest : public PageTest {
 protected:
  AdminServiceTest() {
    game_.settings.ADMDir = std::string(JADE_SITE_DIR) + "/admin/";
    game_.SetStatusRow(0, {"0", "管理区服务模块", "未启动", "0"});
  }
  // What arrives on fd while the loop runs, until the server closes it or the text is there.
  std::string Exchange(int fd, const std::string& request, const std::string& until) {
    if (!request.empty()) {
      EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    }
    std::string got;
    closed_ = false;
    RunLoopUntil(loop_, [&] {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;  // an end or a reset
      return closed_ || (!until.empty() && got.find(until) != std::string::npos);
    });
    return got;
  }
  bool closed_ = false;
};

TEST_F(AdminServiceTest, LoopbackIsServedByDefaultAndAnAddressOutsideEnabledIpIsClosedAtConnect) {
  int port = FreePortRange(1);
  AdminService service(game_, port, 0);
  service.Start();
  EXPECT_EQ(game_.View().rows[0].caption, std::to_string(port));
  EXPECT_EQ(game_.View().rows[0].state, "启动");

  int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  std::string file = Exchange(fd, "GET /makesql.js HTTP/1.1\r\nHost: localhost\r\n\r\n", "function M(");
  EXPECT_TRUE(file.starts_with("HTTP/1.1 200 OK")) << file;
  std::string page = Exchange(fd, "GET /WuPin.xsl HTTP/1.1\r\nHost: localhost\r\n\r\n", "不能操作。");
  EXPECT_NE(page.find("你未登录，不能操作。"), std::string::npos);
  service.OnConnectionCountTick();
  EXPECT_EQ(game_.View().rows[0].sockets, "1");

  game_.settings.EnabledIP = "10.0.0.*;192.168.1.*";  // read at each connect
  int refused = ConnectLoopback(port);
  ASSERT_GE(refused, 0);
  EXPECT_EQ(Exchange(refused, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", ""), "");
  EXPECT_TRUE(closed_);
  ::close(refused);
  ::close(fd);
}

TEST_F(AdminServiceTest, TheServiceListensOnLoopbackAloneWhenOnlyLoopbackIsAdmitted) {
  struct Case {
    const char* enabled_ip;
    const char* bound;
  } cases[] = {{"", "0100007F"}, {"192.168.0.*", "00000000"}};
  for (const auto& c : cases) {
    game_.settings.EnabledIP = c.enabled_ip;
    int port = FreePortRange(1);
    AdminService service(game_, port, 0);
    service.Start();
    EXPECT_EQ(ListeningAddress(port), c.bound) << c.enabled_ip;
  }
}

TEST_F(AdminServiceTest, ARequestNamingAForeignHostOrNoneIsRefusedAndNotRouted) {
  int port = FreePortRange(1);
  AdminService service(game_, port, 0);
  service.Start();
  for (const char* host : {"Host: rebind.evil.example\r\n", "Host: 127.0.0.1.evil.example:80\r\n", ""}) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string answer = Exchange(fd, std::string("GET /index.htm HTTP/1.1\r\n") + host + "\r\n", "");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 421 Misdirected Request\r\n")) << host << answer;
    EXPECT_EQ(answer.find("<html"), std::string::npos) << host;
    EXPECT_TRUE(closed_) << host;
    ::close(fd);
  }
  game_.settings.AdminHosts = "ops.example.com";
  for (const char* host : {"ops.example.com:" , "localhost:", "127.0.0.1:"}) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string request = "GET /index.htm HTTP/1.1\r\nHost: " + std::string(host) + std::to_string(port) + "\r\n\r\n";
    EXPECT_TRUE(Exchange(fd, request, "</html>").starts_with("HTTP/1.1 200 OK")) << host;
    ::close(fd);
  }
}

TEST_F(AdminServiceTest, ScriptsAndStyleSheetsGoOutWithTheirTypes) {
  int port = FreePortRange(1);
  AdminService service(game_, port, 0);
  service.Start();
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/makesql.js", "application/javascript"}, {"/style.css", "text/css"}, {"/index.htm", "text/html"}};
  for (const auto& c : cases) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string answer = Exchange(fd, std::string("GET ") + c.path + " HTTP/1.1\r\nHost: localhost\r\n\r\n", "\r\n\r\n");
    EXPECT_NE(answer.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos) << c.path << answer;
    ::close(fd);
  }
}

TEST_F(AdminServiceTest, MessagesOnThePortShowAFaceAndWithMsgBoxTypeSetGoToItsOwnMessageBox) {
  int port = FreePortRange(1);
  AdminService service(game_, port, 0);
  service.Start();
  struct Case {
    int msg_box_type;
    const char* request;
    const char* shows;
  } cases[] = {
      {0, "POST /Login.xsl HTTP/1.1\r\nHost: localhost\r\nContent-Length: 9\r\n\r\nID=0&Pwd=", "&#9785;</font>"},
      {0, "GET /nothing.htm HTTP/1.1\r\nHost: localhost\r\n\r\n", "&#9785;</font>"},
      // A missing file is told in the page: a redirect to a missing MsgBox.htm would loop.
      {1, "GET /nothing.htm HTTP/1.1\r\nHost: localhost\r\n\r\n", "nothing.htm不存在。"},
      {1, "POST /Login.xsl HTTP/1.1\r\nHost: localhost\r\nContent-Length: 9\r\n\r\nID=0&Pwd=",
       "this.location.href='/MsgBox.htm?"},
      {1, "GET /MsgBox.htm HTTP/1.1\r\nHost: localhost\r\n\r\n", "TextDecoder('gbk')"},
  };
  for (const auto& c : cases) {
    game_.settings.MsgBoxType = c.msg_box_type;
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string answer = Exchange(fd, c.request, c.shows);
    EXPECT_NE(answer.find(c.shows), std::string::npos) << c.request << answer;
    EXPECT_EQ(answer.find("Wingdings"), std::string::npos) << c.request;
    ::close(fd);
  }
}

TEST(AdminMessages, EveryIconOfTheMessagePageBecomesAFace) {
  Settings settings = DefaultSettings();
  for (auto [icon, face] : {std::pair{"J", "&#9786;"}, std::pair{"L", "&#9785;"}}) {
    std::string page = WithMessageIcons(BuildMessagePage(settings, icon, "提示", "好"));
    EXPECT_NE(page.find(face), std::string::npos) << icon;
    EXPECT_EQ(page.find("Wingdings"), std::string::npos) << icon;
  }
}

TEST(AdminFiles, OnlyWebFilesInsideTheDirectoryAreServed) {
  struct Case {
    const char* path;
    bool served;
  } cases[] = {
      {"", true},           {"index.htm", true},   {"makesql.js", true},   {"style.css", true},
      {"img/a.PNG", true},  {"jade.ini", false},   {"5051.ini", false},    {"jade.db", false},
      {"../jade.ini", false}, {"..\\x.htm", false}, {"/etc/x.htm", false}, {"logs/2026-12-12.log", false},
      {"a.htm/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsServableAdminFile(c.path), c.served) << c.path;
}

}  // namespace
}  // namespace jade::test
