// The service on a loopback port in this process: with EnabledIP empty loopback gets its
// files and pages; an address outside a set EnabledIP is closed at connect without an
// answer; the tick writes the open connections into the service's status row.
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
