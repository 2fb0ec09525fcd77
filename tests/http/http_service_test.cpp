#include "http/http_service.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "game/page_dispatch.h"
#include "game/settings.h"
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
    service_ = MakeService();
    service_->Listen(0);
  }
  std::unique_ptr<HttpService> MakeService() {
    return std::make_unique<HttpService>(
        loop_, clock_, settings_, registry_,
        HttpService::Handlers{
            .is_banned = [this](const std::string& peer) { return peer == banned_; },
            .on_request =
                [this](Connection& c, const HttpRequest& r) {
                  if (r.path == "boom") throw std::runtime_error("handler failed");
                  if (r.path == "stream") {
                    HttpService::MarkPushStream(c);
                    stream_ = c.shared_from_this();
                  }
                  if (r.path == "later") return void(later_ = ReplyOn(c, r));
                  if (r.path == "who") return SendPage(c, "from " + r.peer_address + (r.secure ? " secure" : ""));
                  SendPage(c, "ok " + r.path);
                },
            .on_close = nullptr,
            .is_net_bar = [this](const std::string& peer) { return peer == net_bar_; },
            .log = [this](const std::string& line) { log_.push_back(line); },
            .error_page = [] { return std::string("<p>程序内部出错！</p>"); }});
  }
  asio::ip::tcp::socket Connect() { return Connect(*service_); }
  asio::ip::tcp::socket Connect(HttpService& service, const std::string& source = "127.0.0.1") {
    asio::ip::tcp::socket s(client_io_);
    s.open(asio::ip::tcp::v4());
    s.bind({asio::ip::make_address(source), 0});
    s.connect({asio::ip::make_address("127.0.0.1"), service.Tcp().Port()});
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

  // Throws away whatever was waiting to be read, so a test that also wants the answer has to call
  // ReadAvailable instead.
  bool Closed(asio::ip::tcp::socket& s) {
    bool closed = false;
    ReadAvailable(s, &closed);
    return closed;
  }

  EventLoop loop_;
  asio::io_context client_io_;
  FixedClock clock_{test::kTestNow};
  Settings settings_;
  // Built from settings_, so it must be declared after it.
  ConnectionRegistry registry_{settings_};
  std::string banned_ = "none";
  std::string net_bar_ = "none";
  std::vector<std::string> log_;
  PageReply later_;
  ConnectionPtr stream_;  // the last push stream opened
  // Declared last and therefore destroyed first, while the loop, clock, settings and registry it
  // was built with still exist.
  std::unique_ptr<HttpService> service_;
};

TEST_F(HttpServiceTest, SilentSlowAndIdleConnectionsAreDroppedButStreamsStay) {
  settings_.MaxConnectionsPerAddress = 10;
  auto silent = Connect();  // never sends a byte
  auto slow = Connect();
  auto idle = Connect();
  Send(slow, "GET /a HTTP/1.1\r\nHost:");  // never finished
  Send(idle, "GET /a HTTP/1.1\r\n\r\n");
  clock_.Advance(21);
  service_->SweepSlowAndIdle();
  Pump();
  EXPECT_TRUE(Closed(silent));  // the head clock runs from the connect
  EXPECT_TRUE(Closed(slow));    // 21 s for a head is too slow
  bool closed = false;
  EXPECT_NE(ReadAvailable(idle, &closed).find("ok a"), std::string::npos);
  EXPECT_FALSE(closed);  // 21 s idle is fine

  auto stream = Connect();
  Send(stream, "GET /stream HTTP/1.1\r\n\r\n");
  // Puts idle at 71 s since its first request, still below the 75 s limit. The unfinished head
  // sent next then gets 21 s of its own, as slow did above.
  clock_.Advance(50);
  Send(idle, "GET /b HTTP/1.1\r\n");  // a later request begins: its head clock starts
  clock_.Advance(21);
  service_->SweepSlowAndIdle();
  Pump();
  EXPECT_TRUE(Closed(idle));
  auto keep_alive = Connect();
  Send(keep_alive, "GET /c HTTP/1.1\r\n\r\n");
  clock_.Advance(76);
  service_->SweepSlowAndIdle();
  Pump();
  EXPECT_TRUE(Closed(keep_alive));  // idle past 75 s
  EXPECT_FALSE(Closed(stream));     // a push stream is never idle
  EXPECT_EQ(service_->ConnectionCount(), 1u);
}

TEST_F(HttpServiceTest, StreamsAmongIdleConnectionsLeaveTheSweepWithoutHidingTheOthers) {
  settings_.MaxConnectionsPerAddress = 10;
  auto first = Connect();
  auto stream = Connect();
  auto second = Connect();
  auto third = Connect();
  Send(stream, "GET /stream HTTP/1.1\r\n\r\n");
  for (auto* s : {&first, &second, &third}) Send(*s, "GET /a HTTP/1.1\r\n\r\n");
  clock_.Advance(76);
  service_->SweepSlowAndIdle();
  Pump();
  EXPECT_TRUE(Closed(first));
  EXPECT_TRUE(Closed(second));
  EXPECT_TRUE(Closed(third));  // moved into the stream's place in the sweep's list
  EXPECT_FALSE(Closed(stream));
  EXPECT_EQ(service_->ConnectionCount(), 1u);
}

TEST_F(HttpServiceTest, ManyConnectionsTimingOutTogetherAreClosedAFewHundredATurn) {
  settings_.MaxConnectionsPerAddress = 1000;
  std::vector<asio::ip::tcp::socket> silent;
  const size_t count = HttpService::kMaxClosesPerSweep + 50;
  for (size_t i = 0; i < count; ++i) {
    // Connects directly because Connect() would pump for at least 40 ms for each of these sockets;
    // the loop below waits for all of them together.
    silent.emplace_back(client_io_);
    silent.back().connect({asio::ip::make_address("127.0.0.1"), service_->Tcp().Port()});
  }
  for (int i = 0; i < 50 && service_->ConnectionCount() < count; ++i) Pump();
  ASSERT_EQ(service_->ConnectionCount(), count);
  // No pumping from here on: the service's own sweep timer would take its turns too.
  clock_.Advance(21);
  // The first sweep closes kMaxClosesPerSweep connections and leaves the extra 50 to the second.
  service_->SweepSlowAndIdle();
  EXPECT_EQ(service_->ConnectionCount(), 50u);
  service_->SweepSlowAndIdle();
  EXPECT_EQ(service_->ConnectionCount(), 0u);
}

TEST_F(HttpServiceTest, AStreamNobodyReadsIsDroppedAtTheQueueLimitNotBufferedByTheKernel) {
  settings_.MaxSendQueue = 64 * 1024;
  auto service = MakeService();  // takes the queue limit at its start
  service->Listen(0);
  asio::ip::tcp::socket reader(client_io_);
  // Opened by hand because the receive buffer should be small before the connection is made; a
  // large one would take in much of the stream on the client's side and delay the drop.
  reader.open(asio::ip::tcp::v4());
  reader.set_option(asio::socket_base::receive_buffer_size(2048));
  reader.connect({asio::ip::make_address("127.0.0.1"), service->Tcp().Port()});
  Pump();
  Send(reader, "GET /stream HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(stream_);
  // The room talks on; the reader never reads.
  const std::string line(16 * 1024, 'x');
  size_t sent = 0;
  // The 8 MiB bound ends the loop even if the drop never comes. With lines of 16 KiB, the 64 KiB
  // queue limit is worth four lines, and the 512 KiB allowed below are 32.
  while (stream_->IsOpen() && sent < 8u << 20) {
    stream_->Send(line);
    sent += line.size();
    loop_.Poll();
  }
  EXPECT_FALSE(stream_->IsOpen());
  // The queue limit and a small kernel buffer; the kernel's own sizing would take megabytes.
  EXPECT_LT(sent, 512u * 1024);
}

TEST_F(HttpServiceTest, AnAddressSendingPastItsRateIsReadMoreSlowlyNotCutOff) {
  // 1 MiB a second with 2 s ahead: the posts' last 100 KiB wait about 0.1 s.
  settings_.ReceiveRatePerAddress = 1024;
  // 36 bodies of 60 KiB make 2160 KiB against 2048 KiB allowed at once. The 112 KiB beyond that
  // take about 109 ms at 1024 KiB a second, so the check for 90 ms leaves some room.
  const int posts = 36;
  const std::string body(60 * 1024, 'x');
  std::string bytes;
  for (int i = 0; i < posts; ++i) {
    bytes += "POST /p" + std::to_string(i) + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body;
  }
  asio::ip::tcp::socket s = Connect();
  s.non_blocking(true);
  auto started = std::chrono::steady_clock::now();
  std::string answers;
  size_t written = 0;
  bool closed = false;
  for (int turn = 0; turn < 2000 && answers.find("ok p" + std::to_string(posts - 1)) == std::string::npos; ++turn) {
    std::error_code ec;
    // Writes only what the socket accepts now. Once the service pauses reading, the kernel buffers
    // can fill up, and a blocking write would then hold the one thread that also has to run the
    // service. A refused write returns 0 and is tried again next turn.
    if (written < bytes.size()) written += s.write_some(asio::buffer(bytes.data() + written, bytes.size() - written), ec);
    loop_.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answers += ReadAvailable(s, &closed);
    if (closed) break;
  }
  EXPECT_FALSE(closed);
  EXPECT_NE(answers.find("ok p" + std::to_string(posts - 1)), std::string::npos);  // every post answered
  EXPECT_GE(service_->PausedReads(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));  // and held back
}

TEST_F(HttpServiceTest, ReconnectingDoesNotRefillTheBudgetOfAnAddressInDebt) {
  // 1 KiB a second with 2 s ahead: a 2100-byte post goes about 50 ms past the budget.
  settings_.ReceiveRatePerAddress = 1;
  auto SendAndClose = [this](const std::string& bytes) {
    asio::ip::tcp::socket s = Connect();
    Send(s, bytes);
    s.close();
    for (int i = 0; i < 5; ++i) Pump();  // past the read pause, so the close is seen
  };
  // The head is 42 bytes, so 2102 arrive against a budget of 2048: 54 too many, or about 53 ms at
  // 1 KiB a second. The five pumps in SendAndClose take at least 200 ms, which outlasts the pause.
  SendAndClose("POST /p HTTP/1.1\r\nContent-Length: 2060\r\n\r\n" + std::string(2060, 'x'));
  EXPECT_EQ(service_->PausedReads(), 1u);
  SendAndClose("GET /a HTTP/1.1\r\n\r\n");
  EXPECT_EQ(service_->PausedReads(), 2u);  // still in debt on a new connection
  EXPECT_EQ(service_->ConnectionCount(), 0u);
  EXPECT_EQ(service_->AddressesKept(), 1u);
  // Three seconds earn 3072 bytes, more than the 2121 received over both connections, so the
  // address is back at a full budget and its entry has nothing left to remember.
  clock_.Advance(3);
  service_->SweepSlowAndIdle();
  EXPECT_EQ(service_->AddressesKept(), 0u);  // paid: forgotten
}

TEST_F(HttpServiceTest, OverLimitClientsAreDisconnectedAndOthersServed) {
  auto good = Connect();
  auto greedy = Connect();
  auto third = Connect();  // a third connection from one address is refused at once
  bool closed = false;
  EXPECT_EQ(ReadAvailable(third, &closed), "");
  EXPECT_TRUE(closed);

  Send(greedy, "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'));
  EXPECT_EQ(ReadAvailable(greedy, &closed), "");
  EXPECT_TRUE(closed);  // head over 8 KiB

  Send(good, "GET /b HTTP/1.1\r\n\r\n");
  EXPECT_NE(ReadAvailable(good, &closed).find("ok b"), std::string::npos);
  EXPECT_FALSE(closed);
}

TEST_F(HttpServiceTest, RefusedRequestsGetTheirAnswerAndTheConnectionCloses) {
  settings_.MaxConnectionsPerAddress = 20;
  // The first two requests announce a body but send none of it, so the refusal must come from the
  // length alone. The last case puts a good request in front of the refused one to check the order
  // of the answers.
  struct Case {
    std::string request;
    const char* status_line;
  } cases[] = {
      {"POST /Say.xsl HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413 "},  // a chat line over 4 KiB
      {"POST /a HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", "HTTP/1.1 413 "},
      {"POST /a HTTP/1.1\r\nContent-Length: 2x\r\n\r\nab", "HTTP/1.1 400 "},
      {"POST /a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 400 "},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400 "},
      {"HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 "},
      {"GET /x HTTP/1.1\r\n\r\nOPTIONS * HTTP/1.1\r\n\r\n", "HTTP/1.1 501 "},
  };
  for (const auto& c : cases) {
    auto s = Connect();
    Send(s, c.request);
    bool closed = false;
    std::string answer = ReadAvailable(s, &closed);
    size_t at = answer.find(c.status_line);
    EXPECT_NE(at, std::string::npos) << c.request << answer;
    // Without an earlier request "ok x" is not found, and npos is never less than at, so both
    // sides are false. For the GET /x case its answer has to stand before the refusal.
    EXPECT_EQ(answer.find("ok x") < at, c.request.starts_with("GET /x")) << answer;  // earlier requests first
    EXPECT_NE(answer.find("Content-Length: 0\r\nConnection: close\r\n\r\n", at), std::string::npos) << answer;
    EXPECT_TRUE(closed) << c.request;
  }
}

TEST_F(HttpServiceTest, ConnectionCloseIsHonouredAfterTheAnswer) {
  auto now = Connect();
  // Both requests go out in one write, so the second is already there when the first is answered
  // and must still be ignored.
  Send(now, "GET /a HTTP/1.1\r\nConnection: close\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
  bool closed = false;
  std::string answer = ReadAvailable(now, &closed);
  EXPECT_NE(answer.find("ok a"), std::string::npos);
  EXPECT_EQ(answer.find("ok b"), std::string::npos);  // nothing after it is read
  EXPECT_TRUE(closed);

  auto later = Connect();
  Send(later, "GET /later HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(Closed(later));  // the answer has not come yet
  // Answers long after the handler returned. The wish to close has to be remembered until then, or
  // the connection would go before its answer.
  later_(PageAnswer("done"));
  Pump();
  EXPECT_NE(ReadAvailable(later, &closed).find("done"), std::string::npos);
  EXPECT_TRUE(closed);
}

TEST_F(HttpServiceTest, AtTheTotalLimitTheLongestIdleMakesRoomOnAnyPort) {
  settings_.MaxConnectionsPerAddress = 20;
  settings_.MaxConnections = 3;
  auto room = MakeService();  // a second port counted together with the first
  room->Listen(0);
  auto first_idle = Connect();
  Send(first_idle, "GET /a HTTP/1.1\r\n\r\n");
  auto silent = Connect(*room);
  auto stream = Connect(*room);
  Send(stream, "GET /stream HTTP/1.1\r\n\r\n");
  EXPECT_EQ(registry_.Count(), 3u);

  // The registry is full with three, so each new connection costs an old one: newcomer takes the
  // place of first_idle, and second that of silent, which counts as idle although it never sent
  // anything. The stream is passed over.
  auto newcomer = Connect(*room);
  EXPECT_TRUE(Closed(first_idle));  // idle longest, on the other port
  auto second = Connect();
  EXPECT_TRUE(Closed(silent));
  Send(newcomer, "GET /b HTTP/1.1\r\n");  // in the middle of a request: not idle
  // Two of nine body bytes: the head is complete but the request is not, so this connection cannot
  // be given up either.
  Send(second, "POST /c HTTP/1.1\r\nContent-Length: 9\r\n\r\nab");
  auto refused = Connect();
  EXPECT_TRUE(Closed(refused));  // nobody idle: no room
  EXPECT_FALSE(Closed(stream));
  EXPECT_FALSE(Closed(newcomer));
  EXPECT_FALSE(Closed(second));
  EXPECT_EQ(registry_.Count(), 3u);
  ASSERT_EQ(log_.size(), 1u);  // once, though it bit three times
  EXPECT_EQ(log_[0].rfind(" ", 0), 0u);
  EXPECT_NE(log_[0].find("3"), std::string::npos);

  clock_.Advance(61);
  auto next_minute = Connect();
  EXPECT_TRUE(Closed(next_minute));
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(HttpServiceTest, PerAddressLimitIsLoggedOnceAMinuteAndHigherForNetBars) {
  settings_.NetBarConnectionsPerAddress = 3;
  auto a = Connect();
  auto b = Connect();
  Send(a, "GET /a HTTP/1.1\r\n\r\n");  // answered: idle, not slow, over the minute below
  Send(b, "GET /b HTTP/1.1\r\n\r\n");
  auto over = Connect();
  auto over_again = Connect();
  EXPECT_TRUE(Closed(over));
  EXPECT_TRUE(Closed(over_again));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].rfind(" ", 0), 0u);
  EXPECT_NE(log_[0].find("127.0.0.1"), std::string::npos);

  // The same address now falls under the net bar limit of 3. With a and b still open, one more
  // connection fits and the next is refused, without a second log line in the same minute.
  net_bar_ = "127.0.0.1";
  auto bar = Connect();
  EXPECT_FALSE(Closed(bar));
  auto over_bar = Connect();
  EXPECT_TRUE(Closed(over_bar));
  EXPECT_EQ(log_.size(), 1u);
  clock_.Advance(61);
  auto next_minute = Connect();
  EXPECT_TRUE(Closed(next_minute));
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(HttpServiceTest, AFailingHandlerGetsTheErrorAnswerAndTheConnectionCloses) {
  auto s = Connect();
  Send(s, "GET /boom HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
  bool closed = false;
  std::string answer = ReadAvailable(s, &closed);
  EXPECT_EQ(answer.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u);
  // The body starts after the blank line. Everything from there to the end must match
  // Content-Length, which also shows that nothing follows the error page.
  size_t body = answer.find("\r\n\r\n") + 4;
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(answer.size() - body) + "\r\n"), std::string::npos);
  EXPECT_EQ(answer.find("<p>程序内部出错！</p>"), body);  // the service's own error page
  EXPECT_EQ(answer.find("ok after"), std::string::npos);
  EXPECT_TRUE(closed);
  EXPECT_EQ(log_, (std::vector<std::string>{" 请求 /boom 出错：handler failed"}));
}

TEST_F(HttpServiceTest, BannedAddressesGetNoByte) {
  banned_ = "127.0.0.1";
  auto s = Connect();
  bool closed = false;
  EXPECT_EQ(ReadAvailable(s, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(service_->ConnectionCount(), 0u);
  // An address turned away must not take up a place in the count shared by all ports.
  EXPECT_EQ(registry_.Count(), 0u);
}

// A connect the kernel dropped stays unanswered (its client would wait out retransmissions).
bool ConnectIsDropped(uint16_t port, EventLoop& loop) {
  // Non-blocking, so connect returns at once and the outcome is read from poll.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
  for (int i = 0; i < 10; ++i) loop.Poll();
  pollfd wait{s, POLLOUT, 0};
  // A connection that is established or refused makes poll report an event; only one that gets no
  // answer lets the 100 ms run out and returns 0.
  bool dropped = ::poll(&wait, 1, 100) == 0;
  ::close(s);
  return dropped;
}

TEST_F(HttpServiceTest, AnAddressTurnedAwayTooOftenASecondIsDroppedBeforeAcceptLongerEachTime) {
  // Makes enough refused connects to bring on a drop, all within one second of the pinned clock.
  // The ban is lifted again at the end, so whatever fails afterwards is due to the drop and not to
  // the ban.
  auto turn_away_burst = [this] {
    banned_ = "127.0.0.1";
    std::vector<asio::ip::tcp::socket> turned_away;
    for (int i = 0; i < HttpService::kConnectsAtLimitBeforeDrop; ++i) {
      turned_away.emplace_back(client_io_).connect({asio::ip::make_address("127.0.0.1"), service_->Tcp().Port()});
    }
    Pump();
    banned_ = "none";
  };
  uint16_t port = service_->Tcp().Port();
  turn_away_burst();
  EXPECT_TRUE(ConnectIsDropped(port, loop_));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], " 地址 127.0.0.1 的连接被拒绝过多，10 秒内不再接受其连接。");

  // One second past the first drop; Pump then gives the service a turn to accept the address
  // again.
  clock_.Advance(HttpService::kFirstDropSeconds + 1);
  Pump();
  auto back = Connect();
  Send(back, "GET /again HTTP/1.1\r\n\r\n");
  bool closed = false;
  EXPECT_NE(ReadAvailable(back, &closed).find("ok again"), std::string::npos);

  turn_away_burst();  // back within the memory of the first drop: twice as long
  EXPECT_TRUE(ConnectIsDropped(port, loop_));
  // The second drop lasts twice kFirstDropSeconds. With 10 s as the first, 11 s are not enough,
  // but the further 10 s below make 21 and pass the 20. The request served in between did not wipe
  // out the memory of the first drop.
  clock_.Advance(HttpService::kFirstDropSeconds + 1);
  Pump();
  EXPECT_TRUE(ConnectIsDropped(port, loop_));
  clock_.Advance(HttpService::kFirstDropSeconds);
  Pump();
  EXPECT_FALSE(ConnectIsDropped(port, loop_));
}

// Behind a proxy: 127.0.0.1 plays the trusted proxy, 127.0.0.2 a client that reaches the
// port directly.
class TrustedProxyTest : public HttpServiceTest {
 protected:
  void SetUp() override {
    HttpServiceTest::SetUp();
    settings_.TrustedProxies = "127.0.0.1";
  }
  std::string Ask(asio::ip::tcp::socket& s, const std::string& headers, bool* closed) {
    Send(s, "GET /who HTTP/1.1\r\nHost: h\r\n" + headers + "\r\n");
    return ReadAvailable(s, closed);
  }
};

TEST_F(TrustedProxyTest, EachRequestIsFromTheClientTheProxyNamesAndOnlyTheProxyIsBelieved) {
  auto proxy = Connect();
  auto direct = Connect(*service_, "127.0.0.2");
  bool closed = false;
  EXPECT_NE(Ask(proxy, "X-Forwarded-For: 203.0.113.7\r\nX-Forwarded-Proto: https\r\n", &closed)
                .find("from 203.0.113.7 secure"), std::string::npos);
  // One proxy connection carries one client's request after another's.
  EXPECT_NE(Ask(proxy, "X-Forwarded-For: 203.0.113.8\r\n", &closed).find("from 203.0.113.8\r\n"), std::string::npos);
  EXPECT_NE(Ask(proxy, "", &closed).find("from 127.0.0.1\r\n"), std::string::npos);
  EXPECT_NE(Ask(direct, "X-Forwarded-For: 203.0.113.7\r\nX-Forwarded-Proto: https\r\n", &closed)
                .find("from 127.0.0.2\r\n"), std::string::npos);
  EXPECT_FALSE(closed);
}

TEST_F(TrustedProxyTest, ABannedClientIsRefusedAtItsRequestAndTheProxysOtherClientsServed) {
  banned_ = "203.0.113.7";
  auto first = Connect();
  auto second = Connect();
  bool closed = false;
  EXPECT_EQ(Ask(first, "X-Forwarded-For: 203.0.113.7\r\n", &closed), "");
  EXPECT_TRUE(closed);  // as at connect: no byte
  EXPECT_NE(Ask(second, "X-Forwarded-For: 203.0.113.8\r\n", &closed).find("from 203.0.113.8"), std::string::npos);
  EXPECT_FALSE(closed);
  // Claimed by a peer that is no proxy, the banned address is only a header.
  banned_ = "127.0.0.2";
  auto direct = Connect(*service_, "127.0.0.2");
  EXPECT_TRUE(Closed(direct));
}

TEST_F(TrustedProxyTest, NoConnectionLimitPerAddressHoldsTheProxyBack) {
  settings_.MaxConnectionsPerAddress = 2;
  settings_.ReceiveRatePerAddress = 1;  // 1 KiB a second
  std::vector<asio::ip::tcp::socket> proxy;
  for (int i = 0; i < 5; ++i) proxy.push_back(Connect());
  bool closed = false;
  for (auto& s : proxy) {
    EXPECT_NE(Ask(s, "X-Pad: " + std::string(3000, 'p') + "\r\n", &closed).find("from 127.0.0.1"), std::string::npos);
    EXPECT_FALSE(closed);
  }
  EXPECT_EQ(service_->PausedReads(), 0u);
  auto direct = Connect(*service_, "127.0.0.2");
  auto again = Connect(*service_, "127.0.0.2");
  auto over = Connect(*service_, "127.0.0.2");
  EXPECT_TRUE(Closed(over));  // any other address keeps its limit
}

TEST_F(TrustedProxyTest, RefusingTheProxysClientsNeverDropsTheProxyInTheKernel) {
  banned_ = "127.0.0.1";  // the proxy's own address, as the client of requests without a forwarded one
  std::vector<asio::ip::tcp::socket> refused;
  for (int i = 0; i < HttpService::kConnectsAtLimitBeforeDrop + 5; ++i) {
    refused.emplace_back(client_io_).connect({asio::ip::make_address("127.0.0.1"), service_->Tcp().Port()});
    asio::write(refused.back(), asio::buffer(std::string("GET /who HTTP/1.1\r\nHost: h\r\n\r\n")));
  }
  Pump();
  for (auto& s : refused) {
    bool closed = false;
    EXPECT_EQ(ReadAvailable(s, &closed), "");
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(ConnectIsDropped(service_->Tcp().Port(), loop_));
  banned_ = "none";
  auto back = Connect();
  bool closed = false;
  EXPECT_NE(Ask(back, "X-Forwarded-For: 203.0.113.8\r\n", &closed).find("from 203.0.113.8"), std::string::npos);
}

}  // namespace
}  // namespace jade
