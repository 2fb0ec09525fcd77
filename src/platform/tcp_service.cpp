#include "platform/tcp_service.h"

#include <malloc.h>

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <span>

#include "platform/syn_filter.h"

namespace jade {

namespace {

// Reads land here; the loop is single-threaded and every arrival is handed on at once,
// so one buffer serves all connections and idle connections hold no read buffer.
std::array<char, 64 * 1024>& ReadBuffer() {
  static std::array<char, 64 * 1024> buffer;
  return buffer;
}

constexpr size_t kMaxBuffersPerWrite = 64;
// Connections written per turn of the loop (see FlushDirty).
constexpr size_t kFlushSlice = 16;

// Heap given back after a burst. Streams opened together queue their heads (a room's
// whole user list each) and every arrival for every stream, hundreds of megabytes in all
// at thousands of visitors; glibc keeps the freed middle of its heap resident until asked,
// and every visitor would pay for the burst for as long as the server runs. So once that
// much has been queued since the last time, the heap is handed back when the queues are
// next nearly empty, at most once a second (a trim walks the whole heap). One account per
// loop thread.
class BurstTrim {
 public:
  void Queued(size_t bytes) {
    total_ += bytes;
    since_trim_ += bytes;
  }
  void Drained(size_t bytes) {
    total_ -= std::min(bytes, total_);
    if (since_trim_ < kBurst || total_ > kCalm) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_trim_ < kSpacing) return;
    malloc_trim(0);
    since_trim_ = 0;
    last_trim_ = now;
  }

 private:
  static constexpr size_t kBurst = 16 << 20;
  static constexpr size_t kCalm = 1 << 20;
  static constexpr auto kSpacing = std::chrono::seconds(1);
  size_t total_ = 0;
  size_t since_trim_ = 0;
  std::chrono::steady_clock::time_point last_trim_{};
};
thread_local BurstTrim burst_trim;

}  // namespace

Connection::Connection(TcpService& service, LoopSocket socket, uint64_t id)
    : service_(service), socket_(std::move(socket)), id_(id) {
  std::error_code ec;
  auto endpoint = socket_.remote_endpoint(ec);
  if (!ec) {
    auto address = endpoint.address();
    peer_address_ = address.is_v6() && address.to_v6().is_v4_mapped()
                        ? asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string()
                        : address.to_string();
  }
  socket_.non_blocking(true, ec);
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

void Connection::Send(std::string bytes) {
  if (bytes.empty()) return;
  Send(std::make_shared<const std::string>(std::move(bytes)));
}

void Connection::Send(SharedBytes bytes) {
  if (!open_ || close_after_sending_ || !bytes || bytes->empty()) return;
  bytes_sent_total_ += bytes->size();
  queued_bytes_ += bytes->size();
  burst_trim.Queued(bytes->size());
  if (queued_bytes_ > service_.max_queued_bytes_) {
    ++service_.dropped_for_full_queue_;
    Close();  // a reader this slow is dropped, never waited for
    return;
  }
  queue_.push_back(std::move(bytes));
  if (waiting_writable_) return;
  // A queue this long needs a write of its own anyway; writing it now keeps a burst (a
  // room filling up, each arrival announced to every stream) from piling up thousands of
  // entries per stream while the streams wait for their slice.
  if (queue_.size() - queue_head_ >= kMaxBuffersPerWrite) return Flush();
  service_.MarkDirty(*this);
}

void Connection::LimitKernelSendBuffer(int bytes) {
  std::error_code ec;
  socket_.set_option(asio::socket_base::send_buffer_size(bytes), ec);
}

void Connection::WriteNow() {
  if (open_ && !waiting_writable_ && queued_bytes_ > 0) Flush();
}

void Connection::CloseAfterSending() {
  if (!open_) return;
  close_after_sending_ = true;
  if (queued_bytes_ == 0) {
    Close();
  } else if (!waiting_writable_) {
    service_.MarkDirty(*this);
  }
}

void Connection::Close() {
  if (!open_) return;
  open_ = false;
  std::error_code ec;
  socket_.shutdown(LoopSocket::shutdown_both, ec);
  socket_.close(ec);
  if (read_pause_timer_) read_pause_timer_->cancel();
  std::vector<SharedBytes>().swap(queue_);
  burst_trim.Drained(queued_bytes_);
  queue_head_ = head_offset_ = queued_bytes_ = 0;
  if (context) context->Closed();
  service_.Forget(*this);
}

void Connection::StartReading() {
  auto self = shared_from_this();
  socket_.async_wait(LoopSocket::wait_read, [self](const std::error_code& ec) {
    if (ec || !self->open_) return;
    std::error_code read_error;
    auto& buffer = ReadBuffer();
    size_t n = self->socket_.read_some(asio::buffer(buffer), read_error);
    if (read_error == asio::error::would_block) {
      self->StartReading();
      return;
    }
    if (read_error || n == 0) {
      self->Close();
      return;
    }
    if (self->service_.handlers_.on_data) {
      self->service_.handlers_.on_data(*self, std::string_view(buffer.data(), n));
    }
    if (self->open_) self->ReadOnOrPause();
  });
}

void Connection::ReadOnOrPause() {
  if (read_pause_us_ <= 0) return StartReading();
  if (!read_pause_timer_) read_pause_timer_ = std::make_unique<asio::steady_timer>(service_.loop_.Context());
  read_pause_timer_->expires_after(std::chrono::microseconds(read_pause_us_));
  read_pause_us_ = 0;
  read_pause_timer_->async_wait([self = shared_from_this()](const std::error_code& ec) {
    if (!ec && self->open_) self->StartReading();
  });
}

void Connection::Flush() {
  marked_dirty_ = false;
  while (open_ && queue_head_ < queue_.size()) {
    std::array<asio::const_buffer, kMaxBuffersPerWrite> buffers;
    size_t count = 0;
    for (size_t i = queue_head_; i < queue_.size() && count < kMaxBuffersPerWrite; ++i, ++count) {
      size_t skip = i == queue_head_ ? head_offset_ : 0;
      buffers[count] = asio::buffer(queue_[i]->data() + skip, queue_[i]->size() - skip);
    }
    std::error_code ec;
    size_t written = socket_.write_some(std::span(buffers.data(), count), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      WaitWritable();
      return;
    }
    if (ec) {
      Close();
      return;
    }
    queued_bytes_ -= written;
    burst_trim.Drained(written);
    while (written > 0) {
      size_t left = queue_[queue_head_]->size() - head_offset_;
      if (written >= left) {
        written -= left;
        queue_[queue_head_++].reset();
        head_offset_ = 0;
      } else {
        head_offset_ += written;
        written = 0;
      }
    }
  }
  if (!open_) return;
  // A small queue is kept for the next line: freeing it after every write cost the pages
  // served beside a busy fan-out twice their p99, for no memory a stream would notice.
  queue_.clear();
  if (queue_.capacity() > 8) std::vector<SharedBytes>().swap(queue_);  // a burst's room is given back
  queue_head_ = 0;
  if (close_after_sending_) Close();
}

void Connection::WaitWritable() {
  waiting_writable_ = true;
  auto self = shared_from_this();
  socket_.async_wait(LoopSocket::wait_write, [self](const std::error_code& ec) {
    self->waiting_writable_ = false;
    if (ec || !self->open_) return;
    self->Flush();
  });
}

TcpService::TcpService(EventLoop& loop, Handlers handlers, size_t max_queued_bytes)
    : loop_(loop),
      handlers_(std::move(handlers)),
      max_queued_bytes_(max_queued_bytes),
      acceptor_(loop.Context().get_executor()),
      accept_retry_(loop.Context()) {}

TcpService::~TcpService() {
  *alive_ = false;
  StopListening();
  handlers_ = {};
  while (!connections_.empty()) connections_.front()->Close();
}

void TcpService::Listen(uint16_t port, const std::string& address) {
  asio::ip::tcp::endpoint endpoint(
      address.empty() ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  // Inherited by every accepted connection: what a client may push at us before we read
  // stays small (the kernel's own sizing grows to megabytes, which a flood of bodies we
  // refuse would fill, only for the kernel to free them again at each close).
  acceptor_.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes));
  try {
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  } catch (...) {
    std::error_code ignored;
    acceptor_.close(ignored);
    throw;
  }
  port_ = acceptor_.local_endpoint().port();
  acceptor_.non_blocking(true);  // the extra accepts of a turn never wait
  Accept();
}

size_t TcpService::QueuedBytes() const {
  size_t total = 0;
  for (const auto& connection : connections_) total += connection->QueuedBytes();
  return total;
}

void TcpService::StopListening() {
  std::error_code ec;
  acceptor_.close(ec);
  accept_retry_.cancel();
}

bool TcpService::DropConnectsFrom(const std::vector<std::string>& addresses) {
  return acceptor_.is_open() && jade::DropConnectsFrom(acceptor_.native_handle(), addresses);
}

void TcpService::Accept() {
  acceptor_.async_accept([this, alive = alive_](const std::error_code& ec, LoopSocket socket) {
    if (!*alive || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or similar: try again shortly rather than spin.
      accept_retry_.expires_after(std::chrono::milliseconds(100));
      accept_retry_.async_wait([this, alive](const std::error_code& wait_error) {
        if (!wait_error && *alive && acceptor_.is_open()) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    // Take in whatever else is waiting in the same turn: a crowd (a restart, a room filling
    // up) is let in at once instead of one connection per turn of the loop.
    for (int more = 0; more < kAcceptsPerTurn && acceptor_.is_open(); ++more) {
      std::error_code again;
      LoopSocket next(loop_.Context().get_executor());
      acceptor_.accept(next, again);
      if (again) break;
      Admit(std::move(next));
    }
    Accept();
  });
}

void TcpService::Admit(LoopSocket socket) {
  auto connection = std::make_shared<Connection>(*this, std::move(socket), next_id_++);
  connections_.push_back(connection);
  connection->position_ = std::prev(connections_.end());
  if (handlers_.on_connect && !handlers_.on_connect(*connection)) {
    connection->Close();
  } else if (connection->IsOpen()) {
    connection->StartReading();
  }
}

void TcpService::MarkDirty(Connection& connection) {
  if (connection.marked_dirty_) return;
  connection.marked_dirty_ = true;
  dirty_.push_back(connection.shared_from_this());
  PostFlush();
}

void TcpService::PostFlush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  asio::post(loop_.Context(), [this, alive = alive_] {
    if (*alive) FlushDirty();
  });
}

void TcpService::FlushDirty() {
  flush_posted_ = false;
  // A slice at a time: between slices the loop hears its other sockets, so a page asked
  // for while a room pushes lines to thousands waits for a slice, not the whole fan-out.
  size_t slice = std::min(dirty_.size(), kFlushSlice);
  std::vector<ConnectionPtr> batch(std::make_move_iterator(dirty_.begin()),
                                   std::make_move_iterator(dirty_.begin() + static_cast<std::ptrdiff_t>(slice)));
  dirty_.erase(dirty_.begin(), dirty_.begin() + static_cast<std::ptrdiff_t>(slice));
  if (!dirty_.empty()) PostFlush();
  for (auto& connection : batch) {
    if (connection->open_ && !connection->waiting_writable_) {
      connection->Flush();
    } else {
      connection->marked_dirty_ = false;
    }
  }
}

void TcpService::Forget(Connection& connection) {
  auto self = connection.shared_from_this();
  connections_.erase(connection.position_);
  if (handlers_.on_close) {
    // Delivered as an event of its own, never inside the handler that closed it.
    asio::post(loop_.Context(), [this, self, alive = alive_] {
      if (*alive && handlers_.on_close) handlers_.on_close(*self);
    });
  }
}

}  // namespace jade
