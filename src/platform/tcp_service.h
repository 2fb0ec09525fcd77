// Listening TCP services. A service delivers, one at a time on the loop, the connect
// (with the peer's dotted address), the arrival of bytes and the end of each connection.
// Sends never block: bytes are queued and everything queued for a connection in one
// turn of the loop leaves in one write; a connection whose queue passes its bound is
// dropped instead of waited for.
#pragma once

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_loop.h"

namespace jade {

// Bytes formatted once and shared by every connection they are sent to.
using SharedBytes = std::shared_ptr<const std::string>;

// What a protocol layer keeps per connection (request state, push-stream flags...).
struct ConnectionContext {
  virtual ~ConnectionContext() = default;
  // The connection has just closed (on_close follows later as an event of its own).
  virtual void Closed() {}
};

class TcpService;

// Sockets bound to the loop's own executor: smaller than the type-erased default, in every
// connection and in every wait it has outstanding.
using LoopSocket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;
using LoopAcceptor = asio::basic_socket_acceptor<asio::ip::tcp, asio::io_context::executor_type>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(TcpService& service, LoopSocket socket, uint64_t id);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  uint64_t Id() const { return id_; }
  const std::string& PeerAddress() const { return peer_address_; }
  bool IsOpen() const { return open_; }
  size_t QueuedBytes() const { return queued_bytes_; }
  // Bytes handed to Send since the connection opened (whether written yet or not).
  uint64_t BytesSentTotal() const { return bytes_sent_total_; }

  void Send(std::string bytes);
  void Send(SharedBytes bytes);
  // Fixes the kernel's send buffer of the connection at about this size (the kernel's own
  // sizing may otherwise grow it to megabytes for a reader that does not read).
  void LimitKernelSendBuffer(int bytes);
  // Reads nothing more for this long once the bytes just delivered are handled (their
  // sender has used up what it may send); the kernel's buffers then hold the rest back.
  void PauseReading(int64_t micros) { read_pause_us_ = std::max(read_pause_us_, micros); }
  // Writes what is queued at once instead of at the service's next flush: a complete
  // answer then skips the streams waiting for their slice of the loop.
  void WriteNow();
  // Closes the connection once everything queued so far has been written.
  void CloseAfterSending();
  // Closes at once; queued bytes are dropped.
  void Close();

  std::unique_ptr<ConnectionContext> context;

 private:
  friend class TcpService;
  void StartReading();
  void ReadOnOrPause();
  void Flush();
  void WaitWritable();

  TcpService& service_;
  LoopSocket socket_;
  uint64_t id_;
  std::string peer_address_;
  bool open_ = true;
  bool close_after_sending_ = false;
  bool waiting_writable_ = false;
  bool marked_dirty_ = false;
  std::vector<SharedBytes> queue_;
  size_t queue_head_ = 0;    // first entry of queue_ not fully written
  size_t head_offset_ = 0;   // bytes of that entry already written
  size_t queued_bytes_ = 0;
  uint64_t bytes_sent_total_ = 0;
  int64_t read_pause_us_ = 0;
  std::unique_ptr<asio::steady_timer> read_pause_timer_;  // made at the first pause
  std::list<std::shared_ptr<Connection>>::iterator position_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

class TcpService {
 public:
  struct Handlers {
    // Returns false to refuse the connection: it is closed without a byte sent.
    std::function<bool(Connection&)> on_connect;
    std::function<void(Connection&, std::string_view)> on_data;
    std::function<void(Connection&)> on_close;
  };

  static constexpr size_t kDefaultMaxQueuedBytes = 1 << 20;
  static constexpr int kAcceptsPerTurn = 128;
  static constexpr int kReceiveBufferBytes = 128 * 1024;

  TcpService(EventLoop& loop, Handlers handlers, size_t max_queued_bytes = kDefaultMaxQueuedBytes);
  ~TcpService();
  TcpService(const TcpService&) = delete;
  TcpService& operator=(const TcpService&) = delete;

  // Listens on one address (IPv4 or IPv6), or with "" on every IPv4 address; throws
  // std::system_error when the port is taken or the address is no address of this machine.
  void Listen(uint16_t port, const std::string& address = "");
  uint16_t Port() const { return port_; }
  bool Listening() const { return acceptor_.is_open(); }
  void StopListening();
  // Replaces the addresses whose connects the kernel drops before they reach the service.
  // False when the kernel refused.
  bool DropConnectsFrom(const std::vector<std::string>& addresses);

  // Open connections, oldest first.
  const std::list<ConnectionPtr>& Connections() const { return connections_; }
  size_t ConnectionCount() const { return connections_.size(); }
  EventLoop& Loop() { return loop_; }
  // Connections dropped because their reader let the send queue pass its bound.
  uint64_t DroppedForFullQueue() const { return dropped_for_full_queue_; }
  // Bytes queued for all its connections and not yet written.
  size_t QueuedBytes() const;

 private:
  friend class Connection;
  void Accept();
  void Admit(LoopSocket socket);
  void MarkDirty(Connection& connection);
  void PostFlush();
  void FlushDirty();
  void Forget(Connection& connection);

  EventLoop& loop_;
  Handlers handlers_;
  size_t max_queued_bytes_;
  LoopAcceptor acceptor_;
  asio::steady_timer accept_retry_;
  uint16_t port_ = 0;
  uint64_t next_id_ = 1;
  uint64_t dropped_for_full_queue_ = 0;
  std::list<ConnectionPtr> connections_;
  std::deque<ConnectionPtr> dirty_;
  bool flush_posted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace jade
