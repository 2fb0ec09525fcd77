#include "db/site_bus.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "db/database.h"
#include "db/leases.h"
#include "platform/encoding.h"
#include "platform/event_loop.h"

namespace jade {

namespace {

constexpr const char* kChannel = "jade_site";
// A dead peer is noticed within about 11 s (5 idle, then 3 probes 2 s apart), not the
// kernel's two hours; a connection attempt gives up after 5 s and is made again.
constexpr const char* kListenParameters =
    " keepalives=1 keepalives_idle=5 keepalives_interval=2 keepalives_count=3 connect_timeout=5"
    " client_encoding=UTF8";
constexpr auto kRetryPause = std::chrono::seconds(1);
constexpr auto kConnectDeadline = std::chrono::seconds(5);

// The libpq connection text of a postgresql:// DSN, as the statement connection reads it;
// "" for any other data source.
std::string ListenConnectionText(const std::string& dsn) {
  DsnParts parts = SplitDsn(dsn);
  return parts.Postgresql() ? parts.parameters + kListenParameters : "";
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

// The listening connection: made, read and made again on the loop, one wait at a time.
// Every wait carries the generation it was armed in; closing the connection starts a new
// one, so that a wait of a connection already closed does nothing when it comes back.
class SiteBus::Listener {
 public:
  Listener(SiteBus& bus, EventLoop& loop, std::string text, Log log)
      : bus_(bus), loop_(loop), text_(std::move(text)), log_(std::move(log)), timer_(loop.Context()) {}
  ~Listener() {
    ++*generation_;
    Close();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Up() const { return up_; }

  // The first connection, before the process starts serving: its events are not missed.
  void ConnectNow() {
    conn_ = PQconnectdb(text_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) return Lost(" 通知连接失败，正在重连：");
    PGresult* result = PQexec(conn_, (std::string("LISTEN ") + kChannel).c_str());
    bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!listening || PQsetnonblocking(conn_, 1) != 0) return Lost(" 通知连接失败，正在重连：");
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    MarkUp();
    Watch(asio::posix::descriptor_base::wait_read, [this] { OnReadable(); });
  }

 private:
  using Wait = asio::posix::descriptor_base::wait_type;

  // fn, run by a wait of this generation only.
  template <typename Fn>
  auto Guarded(Fn fn) {
    return [fn, current = generation_, armed = *generation_](const asio::error_code& ec) {
      if (ec == asio::error::operation_aborted || *current != armed) return;
      fn();
    };
  }

  std::string Error() const {
    return OneLine(Utf8ToWire(conn_ ? PQerrorMessage(conn_) : "out of memory"));
  }

  void Close() {
    socket_.reset();  // the duplicate of libpq's socket
    timer_.cancel();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    up_ = false;
  }

  void Lost(const char* what) {
    std::string why = Error();
    ++*generation_;
    Close();
    if (!lost_told_) log_(what + why);
    lost_told_ = true;
    timer_.expires_after(kRetryPause);
    timer_.async_wait(Guarded([this] { StartConnecting(); }));
  }

  void MarkUp() {
    up_ = true;
    timer_.cancel();
    if (lost_told_) log_(" 通知连接已重新连接。");
    lost_told_ = false;
  }

  void Watch(Wait what, std::function<void()> then) {
    if (!socket_) {
      int fd = dup(PQsocket(conn_));
      if (fd < 0) return Lost(" 通知连接中断，正在重连：");
      socket_ = std::make_unique<asio::posix::stream_descriptor>(loop_.Context(), fd);
    }
    socket_->async_wait(what, Guarded(std::move(then)));
  }

  void StartConnecting() {
    conn_ = PQconnectStart(text_.c_str());
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return Lost(" 通知连接中断，正在重连：");
    PQsetnonblocking(conn_, 1);
    timer_.expires_after(kConnectDeadline);
    timer_.async_wait(Guarded([this] { Lost(" 通知连接中断，正在重连："); }));
    Connecting(PGRES_POLLING_WRITING);
  }

  void Connecting(PostgresPollingStatusType status) {
    auto next = [this] { Connecting(PQconnectPoll(conn_)); };
    socket_.reset();  // the socket may change while libpq tries the server's addresses
    switch (status) {
      case PGRES_POLLING_READING: return Watch(asio::posix::descriptor_base::wait_read, next);
      case PGRES_POLLING_WRITING: return Watch(asio::posix::descriptor_base::wait_write, next);
      case PGRES_POLLING_OK: break;
      default: return Lost(" 通知连接中断，正在重连：");
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    // A statement of a few bytes on a fresh socket leaves at once.
    if (!PQsendQuery(conn_, (std::string("LISTEN ") + kChannel).c_str()) || PQflush(conn_) != 0) {
      return Lost(" 通知连接中断，正在重连：");
    }
    Watch(asio::posix::descriptor_base::wait_read, [this] { OnReadable(); });
  }

  void OnReadable() {
    if (!PQconsumeInput(conn_) || PQstatus(conn_) == CONNECTION_BAD) return Lost(" 通知连接中断，正在重连：");
    while (!PQisBusy(conn_)) {  // the answer of LISTEN, after a reconnection
      PGresult* result = PQgetResult(conn_);
      if (!result) break;
      bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
      if (!ok) return Lost(" 通知连接中断，正在重连：");
      MarkUp();
    }
    std::vector<std::string> events;
    while (PGnotify* n = PQnotifies(conn_)) {
      events.push_back(Utf8ToWire(n->extra));
      PQfreemem(n);
    }
    Watch(asio::posix::descriptor_base::wait_read, [this] { OnReadable(); });
    for (const std::string& event : events) Hand(event);
  }

  // "sender\ntopic\npayload", the payload with line breaks of its own.
  void Hand(std::string_view event) {
    size_t a = event.find('\n');
    size_t b = a == std::string_view::npos ? a : event.find('\n', a + 1);
    if (b == std::string_view::npos) return;
    try {
      bus_.Deliver(event.substr(0, a), event.substr(a + 1, b - a - 1), event.substr(b + 1));
    } catch (const std::exception& e) {
      loop_.ReportFailure(e);  // one failing event must not cost the others
    }
  }

  SiteBus& bus_;
  EventLoop& loop_;
  std::string text_;
  Log log_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<asio::posix::stream_descriptor> socket_;
  asio::steady_timer timer_;  // the pause before a new attempt, or the attempt's deadline
  // Shared with the waits, which may come back after the listener is gone.
  std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
  bool up_ = false;
  bool lost_told_ = false;  // a loss logged, its recovery not yet
};

namespace {
std::atomic<int> buses_made{0};
}  // namespace

SiteBus::SiteBus(EventLoop& loop)
    : loop_(loop), self_(ThisProcessHolder() + "/" + std::to_string(++buses_made)) {}

SiteBus::~SiteBus() = default;

void SiteBus::Subscribe(const std::string& topic, Handler handler) { handlers_[topic] = std::move(handler); }

void SiteBus::Publish(Database& db, std::string_view topic, std::string_view payload) {
  if (db.Dialect() != DbEngine::kPostgresql) return;
  if (payload.size() > kMaxPayload) throw std::length_error("site event too long for NOTIFY");
  std::string message = self_ + "\n" + std::string(topic) + "\n" + std::string(payload);
  db.Execute(std::string("select pg_notify('") + kChannel + "',?)", {message});
}

void SiteBus::Listen(const DbConnectInfo& info, Log log) {
  std::string text = ListenConnectionText(info.dsn);
  if (text.empty()) return;
  listener_ = std::make_unique<Listener>(*this, loop_, std::move(text), std::move(log));
  listener_->ConnectNow();
}

bool SiteBus::ListeningUp() const { return listener_ && listener_->Up(); }

void SiteBus::Deliver(std::string_view sender, std::string_view topic, std::string_view payload) {
  if (sender == self_) return;
  auto found = handlers_.find(std::string(topic));
  if (found != handlers_.end()) found->second(payload);
}

}  // namespace jade
