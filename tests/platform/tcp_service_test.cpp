/*
 * Runs a real TcpService on the loopback interface and drives it with blocking clients. A test
 * starts the service with handlers for connect, data and close, then RunWithClient runs the client
 * on a second thread while the handlers run on the test's own. When the client returns, it posts a
 * stop to the loop, and the join makes what it recorded readable without a lock. Expectations
 * therefore stand after RunWithClient.
 */
#include "platform/tcp_service.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <thread>

namespace jade {
namespace {

// Runs a blocking client on its own thread while the service's loop runs here.
class TcpServiceTest : public ::testing::Test {
 protected:
  void StartService(TcpService::Handlers handlers, size_t bound = TcpService::kDefaultMaxQueuedBytes) {
    service_ = std::make_unique<TcpService>(loop_, std::move(handlers), bound);
    // With port 0 the system picks a free port, which Port() then tells the client, so test
    // processes running side by side do not collide.
    service_->Listen(0);
  }
  template <typename Client>
  void RunWithClient(Client client) {
    std::thread thread([&] {
      client(service_->Port());
      // The stop is posted so that it runs on the loop's thread and not on the client's.
      loop_.Post([this] { loop_.Stop(); });
    });
    // Normally the posted stop ends this run; ten seconds is the limit if it does not come. The
    // join after it has no limit, so a client has to return by itself.
    loop_.Context().run_for(std::chrono::seconds(10));
    thread.join();
    loop_.Poll();  // events the loop had queued itself when the client's stop came in
  }
  static asio::ip::tcp::socket Connect(asio::io_context& io, uint16_t port) {
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    return s;
  }
  static std::string ReadAll(asio::ip::tcp::socket& s) {
    std::string out;
    std::error_code ec;
    char buf[4096];
    while (true) {
      size_t n = s.read_some(asio::buffer(buf), ec);
      // End of stream and a reset connection both end the loop here without a throw, and the bytes
      // read before are kept.
      if (ec) break;
      out.append(buf, n);
    }
    return out;
  }

  // Declared before the service that is built on it, so it is destroyed after the service.
  EventLoop loop_;
  std::unique_ptr<TcpService> service_;
};

TEST_F(TcpServiceTest, DeliversConnectDataAndCloseAndSendsInOrder) {
  std::vector<std::string> events;
  StartService({[&](Connection& c) {
                  events.push_back("connect " + c.PeerAddress());
                  return true;
                },
                [&](Connection& c, std::string_view bytes) {
                  events.push_back("data " + std::string(bytes));
                  c.Send("one,");
                  // A plain text and a shared one take the same queue, so the client has to see
                  // them in the order of the calls.
                  c.Send(std::make_shared<const std::string>("two,"));
                  c.Send("three");
                  // The close waits for the queued texts; an immediate one could lose "three".
                  c.CloseAfterSending();
                },
                [&](Connection&) { events.push_back("close"); }});
  std::string received;
  RunWithClient([&](uint16_t port) {
    asio::io_context io;
    auto s = Connect(io, port);
    asio::write(s, asio::buffer(std::string("hello")));
    received = ReadAll(s);
  });
  EXPECT_EQ(received, "one,two,three");
  EXPECT_EQ(events, (std::vector<std::string>{"connect 127.0.0.1", "data hello", "close"}));
  EXPECT_EQ(service_->ConnectionCount(), 0u);
}

TEST_F(TcpServiceTest, RefusedConnectionGetsNoByte) {
  bool data_seen = false;
  StartService({[](Connection&) { return false; }, [&](Connection&, std::string_view) { data_seen = true; }, nullptr});
  std::string received = "unset";
  RunWithClient([&](uint16_t port) {
    asio::io_context io;
    auto s = Connect(io, port);
    std::error_code ec;
    // The service may have closed the socket by now, so this write can fail. The error goes into
    // ec because an exception that left the client's thread would end the process.
    asio::write(s, asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")), ec);
    received = ReadAll(s);
  });
  EXPECT_EQ(received, "");
  EXPECT_FALSE(data_seen);
}

TEST_F(TcpServiceTest, AReaderThatFallsBehindIsDroppedNotWaitedFor) {
  // 99 is neither true nor false, so the check for 0 also fails when the data handler never ran.
  size_t open_after_send = 99;
  StartService({nullptr,
                [&](Connection& c, std::string_view) {
                  std::string chunk(16 * 1024, 'x');
                  // The handler does not go back to the loop between sends, so the connection is
                  // dropped in the middle of these calls and the remaining ones meet a closed
                  // connection.
                  for (int i = 0; i < 64; ++i) c.Send(chunk);  // 1 MiB against a 64 KiB bound
                  open_after_send = c.IsOpen();
                },
                nullptr},
               64 * 1024);
  RunWithClient([&](uint16_t port) {
    asio::io_context io;
    auto s = Connect(io, port);
    asio::write(s, asio::buffer(std::string("go")));
    ReadAll(s);  // ends when the server drops us
  });
  EXPECT_EQ(open_after_send, 0u);
  EXPECT_EQ(service_->ConnectionCount(), 0u);
}

// Lines sent in one turn wait for the service's flush, unless there are as many as one
// write carries: a burst then leaves at once instead of piling up per connection.
TEST_F(TcpServiceTest, AQueueAsLongAsOneWriteCarriesLeavesAtOnce) {
  size_t queued_before_last = 0, queued_after_last = 99;
  StartService({nullptr,
                [&](Connection& c, std::string_view) {
                  // These 63 one-byte texts stay queued as 63 bytes. The 64th fills one write, and
                  // the queue is down to 0 before the handler returns.
                  for (int i = 0; i < 63; ++i) c.Send(std::make_shared<const std::string>("x"));
                  queued_before_last = c.QueuedBytes();
                  c.Send(std::make_shared<const std::string>("y"));
                  queued_after_last = c.QueuedBytes();
                  c.CloseAfterSending();
                },
                nullptr});
  std::string received;
  RunWithClient([&](uint16_t port) {
    asio::io_context io;
    auto s = Connect(io, port);
    asio::write(s, asio::buffer(std::string("go")));
    received = ReadAll(s);
  });
  EXPECT_EQ(queued_before_last, 63u);
  EXPECT_EQ(queued_after_last, 0u);
  EXPECT_EQ(received, std::string(63, 'x') + "y");
}

TEST_F(TcpServiceTest, ListsOpenConnectionsOldestFirst) {
  std::vector<uint64_t> ids;
  StartService({nullptr, [&](Connection&, std::string_view) {
                  // Each message replaces the list, so the last one decides: at the first, the
                  // second client may not have been accepted yet.
                  ids.clear();
                  for (auto& c : service_->Connections()) ids.push_back(c->Id());
                },
                nullptr});
  RunWithClient([&](uint16_t port) {
    asio::io_context io;
    auto a = Connect(io, port);
    auto b = Connect(io, port);
    asio::write(a, asio::buffer(std::string("x")));
    asio::write(b, asio::buffer(std::string("x")));
    // Keeps both sockets open while the loop handles the two messages; returning at once would
    // close them and could shorten the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_THROW(TcpService(loop_, {}).Listen(service_->Port()), std::system_error);  // the port is taken
}

}  // namespace
}  // namespace jade
