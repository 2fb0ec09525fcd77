#include "http/http_service.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>
#include <thread>

#include "host/settings.h"
#include "http/response.h"
#include "test_support.h"

namespace jade {
namespace {

// An HTTP service in this process with a pinned clock; clients are driven from here too.
class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = DefaultSettings();
    settings_.MaxConnectionsPerAddress = 2;
    service_ = std::make_unique<HttpService>(
        loop_, clock_, settings_,
        HttpService::Handlers{[this](const std::string& peer) { return peer == banned_; },
                              [this](Connection& c, const HttpRequest& r) {
                                if (r.path == "boom") throw std::runtime_error("handler failed");
                                if (r.path == "stream") HttpService::MarkPushStream(c);
                                SendPage(c, "ok " + r.path);
                              },
                              nullptr});
    service_->Listen(0);
  }
  asio::ip::tcp::socket Connect() {
    asio::ip::tcp::socket s(client_io_);
    s.connect({asio::ip::make_address("127.0.0.1"), service_->Tcp().Port()});
    Pump();
    return s;
  }
  void Pump() {
    for (int i = 0; i < 20; ++i) {
      loop_.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static std::string ReadAvailable(asio::ip::tcp::socket& s, bool* closed) {
    s.non_blocking(true);
    std::string out;
    char buf[8192];
    *closed = false;
    while (true) {
      std::error_code ec;
      size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) break;
      if (ec) {
        *closed = true;
        break;
      }
      out.append(buf, n);
    }
    return out;
  }
  void Send(asio::ip::tcp::socket& s, const std::string& bytes) {
    asio::write(s, asio::buffer(bytes));
    Pump();
  }

  EventLoop loop_;
  asio::io_context client_io_;
  FixedClock clock_{test::kTestNow};
  Settings settings_;
  std::string banned_ = "none";
  std::unique_ptr<HttpService> service_;
};

TEST_F(HttpServiceTest, SlowHeadsAndIdleConnectionsAreDroppedButStreamsStay) {
  auto slow = Connect();
  auto idle = Connect();
  Send(slow, "GET /a HTTP/1.1\r\nHost:");  // never finished
  Send(idle, "GET /a HTTP/1.1\r\n\r\n");
  clock_.Advance(21);
  service_->SweepSlowAndIdle();
  Pump();
  bool closed = false;
  ReadAvailable(slow, &closed);
  EXPECT_TRUE(closed);  // 21 s for a head is too slow
  EXPECT_NE(ReadAvailable(idle, &closed).find("ok a"), std::string::npos);
  EXPECT_FALSE(closed);  // 21 s idle is fine

  auto stream = Connect();
  Send(stream, "GET /stream HTTP/1.1\r\n\r\n");
  clock_.Advance(76);
  service_->SweepSlowAndIdle();
  Pump();
  ReadAvailable(idle, &closed);
  EXPECT_TRUE(closed);  // idle past 75 s
  ReadAvailable(stream, &closed);
  EXPECT_FALSE(closed);  // a push stream is never idle
  EXPECT_EQ(service_->ConnectionCount(), 1u);
}

TEST_F(HttpServiceTest, OverLimitClientsAreDisconnectedAndOthersServed) {
  auto good = Connect();
  auto greedy = Connect();
  auto third = Connect();  // a third connection from one address is refused at once
  bool closed = false;
  EXPECT_EQ(ReadAvailable(third, &closed), "");
  EXPECT_TRUE(closed);

  Send(greedy, "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'));
  ReadAvailable(greedy, &closed);
  EXPECT_TRUE(closed);  // head over 8 KiB

  Send(good, "GET /b HTTP/1.1\r\n\r\n");
  EXPECT_NE(ReadAvailable(good, &closed).find("ok b"), std::string::npos);
  EXPECT_FALSE(closed);

  auto after = Connect();  // the greedy one's place is free again
  Send(after, "POST /Say.xsl HTTP/1.1\r\nContent-Length: 5000\r\n\r\n");
  ReadAvailable(after, &closed);
  EXPECT_TRUE(closed);  // a chat line over 4 KiB
}

TEST_F(HttpServiceTest, AFailingHandlerGetsTheErrorAnswerAndTheConnectionCloses) {
  auto s = Connect();
  Send(s, "GET /boom HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
  bool closed = false;
  std::string answer = ReadAvailable(s, &closed);
  EXPECT_EQ(answer.rfind("<html>\r\n", 0), 0u);  // bare HTML, no status line
  EXPECT_NE(answer.find("程序内部出错！"), std::string::npos);
  EXPECT_EQ(answer.find("ok after"), std::string::npos);
  EXPECT_TRUE(closed);
}

TEST_F(HttpServiceTest, BannedAddressesGetNoByte) {
  banned_ = "127.0.0.1";
  auto s = Connect();
  bool closed = false;
  EXPECT_EQ(ReadAvailable(s, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(service_->ConnectionCount(), 0u);
}

}  // namespace
}  // namespace jade
