#include "http/http_service.h"

#include "http/limits.h"
#include "http/response.h"
#include "platform/encoding.h"

namespace jade {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
const std::string kAllPortsNoticeKey = "*";  // never a peer address
constexpr uint32_t kNotSwept = UINT32_MAX;

struct HttpConnection : ConnectionContext {
  explicit HttpConnection(RequestLimits limits) : reader(limits) {}
  void Closed() override { entry.Leave(); }  // its descriptor is free at once
  RequestReader reader;
  ConnectionRegistry::Entry entry;
  int64_t last_activity_us = 0;
  int64_t head_started_us = 0;  // 0: no request begun since the last one was complete
  // Its peer's (the map's node stays put); none for a trusted proxy, which no limit per
  // address holds back.
  HttpService::AddressRecord* address = nullptr;
  std::string client_address;  // of its latest request
  bool push_stream = false;
  bool close_after_answer = false;  // the last request said "Connection: close"
  uint32_t sweep_slot = kNotSwept;  // its place in HttpService::swept_
};

HttpConnection& StateOf(Connection& connection) { return static_cast<HttpConnection&>(*connection.context); }

RequestLimits LimitsFrom(const HttpLimits& s) {
  RequestLimits limits;
  // The max comes before the cast: a negative setting turned straight into size_t would become a
  // huge limit.
  limits.max_head_bytes = static_cast<size_t>(std::max(s.MaxRequestHead, 256));
  limits.max_body_bytes = static_cast<size_t>(std::max(s.MaxPostBody, 0));
  limits.max_say_body_bytes = static_cast<size_t>(std::max(s.MaxSayBody, 0));
  return limits;
}

}  // namespace

HttpService::HttpService(EventLoop& loop, const Clock& clock, const HttpLimits& limits, ConnectionRegistry& registry,
                         Handlers handlers)
    : clock_(clock),
      limits_(limits),
      registry_(registry),
      handlers_(std::move(handlers)),
      tcp_(loop,
           TcpService::Handlers{[this](Connection& c) { return OnConnect(c); },
                                [this](Connection& c, std::string_view bytes) { OnData(c, bytes); },
                                [this](Connection& c) { OnClose(c); }},
           static_cast<size_t>(std::max(limits.MaxSendQueue, 64 * 1024))),
      sweep_timer_(loop, kSweepPeriodMs, [this] { SweepSlowAndIdle(); }) {}

void HttpService::Listen(uint16_t port, const std::string& address) {
  tcp_.Listen(port, address);
  sweep_timer_.Start();
}

void HttpService::MarkPushStream(Connection& connection) {
  if (!connection.context) return;
  HttpConnection& state = StateOf(connection);
  state.push_stream = true;
  // Out of the idle list for good, since OnData leaves the idle state of a push stream alone.
  state.entry.SetIdle(false);
  connection.LimitKernelSendBuffer(kPushStreamKernelBuffer);
}

bool HttpService::IsPushStream(const Connection& connection) {
  return connection.context && static_cast<const HttpConnection&>(*connection.context).push_stream;
}

void HttpService::AnswerSent(Connection& connection) {
  if (!connection.context) return;
  connection.WriteNow();
  const HttpConnection& state = StateOf(connection);
  // A push stream stays open even when its request said "Connection: close".
  if (state.close_after_answer && !state.push_stream) connection.CloseAfterSending();
}

const std::string& HttpService::ClientAddress(const Connection& connection) {
  if (!connection.context) return connection.PeerAddress();
  return static_cast<const HttpConnection&>(*connection.context).client_address;
}

const ProxyList& HttpService::TrustedProxies() {
  if (limits_.TrustedProxies != trusted_text_) {
    trusted_text_ = limits_.TrustedProxies;
    trusted_ = ProxyList::Parse(trusted_text_);
  }
  return trusted_;
}

bool HttpService::OnConnect(Connection& connection) {
  const std::string& peer = connection.PeerAddress();
  AddressRecord* address = nullptr;
  if (!TrustedProxies().Trusts(peer)) {
    if (handlers_.is_banned && handlers_.is_banned(peer)) {
      NoteConnectAtLimit(peer);
      return false;
    }
    address = AdmitFromAddress(peer);
    if (!address) {
      NoteConnectAtLimit(peer);
      return false;
    }
  }
  auto state = std::make_unique<HttpConnection>(LimitsFrom(limits_));
  state->address = address;
  state->client_address = peer;
  auto admission = registry_.Admit(connection, state->entry);
  if (admission != ConnectionRegistry::Admission::kAdmitted) {
    bool refused = admission == ConnectionRegistry::Admission::kRefused;
    Notice(kAllPortsNoticeKey, " 全部端口的连接数已达上限 " + std::to_string(registry_.Limit()) +
                                   (refused ? "，新连接被拒绝。" : "，闲置最久的连接被关闭。"));
    NoteConnectAtLimit(peer);
    if (refused) {
      if (address) ForgetAddress(peer);
      return false;
    }
  }
  // The head clock starts now: a connection that never sends a request is cut by it.
  state->last_activity_us = state->head_started_us = clock_.NowMicros();
  state->sweep_slot = static_cast<uint32_t>(swept_.size());
  swept_.push_back(&connection);
  connection.context = std::move(state);
  return true;
}

void HttpService::NoteConnectAtLimit(const std::string& peer) {
  if (TrustedProxies().Trusts(peer)) return;  // dropping a proxy would cut off all its clients
  int64_t now = clock_.NowMicros();
  if (now - connects_at_limit_second_us_ >= kMicrosPerSecond) {
    connects_at_limit_.clear();
    connects_at_limit_second_us_ = now;
  }
  if (++connects_at_limit_[peer] != kConnectsAtLimitBeforeDrop) return;
  Drop& drop = drops_[peer];
  if (!drop.lifted && drop.until_us > now) return;  // a connect accepted before the drop
  drop.seconds = drop.seconds == 0 ? kFirstDropSeconds : std::min(drop.seconds * 2, kLongestDropSeconds);
  drop.until_us = now + drop.seconds * kMicrosPerSecond;
  drop.lifted = false;
  Notice(peer + " dropped", " 地址 " + peer + " 的连接被拒绝过多，" + std::to_string(drop.seconds) +
                                " 秒内不再接受其连接。");
  ApplyDrops();
}

void HttpService::LiftEndedDrops(int64_t now) {
  bool lifted_any = false;
  for (auto it = drops_.begin(); it != drops_.end();) {
    Drop& drop = it->second;
    // Lifting only takes the address out of the kernel's list; the entry stays so that its seconds
    // are remembered.
    if (!drop.lifted && drop.until_us <= now) drop.lifted = lifted_any = true;
    if (drop.lifted && now - drop.until_us > kDropMemorySeconds * kMicrosPerSecond) {
      it = drops_.erase(it);
    } else {
      ++it;
    }
  }
  if (lifted_any) ApplyDrops();
}

void HttpService::ApplyDrops() {
  std::vector<std::string> dropped;
  for (const auto& [address, drop] : drops_) {
    if (!drop.lifted && !TrustedProxies().Trusts(address)) dropped.push_back(address);
  }
  if (!tcp_.DropConnectsFrom(dropped) && tcp_.Listening()) {
    Notice(kAllPortsNoticeKey + " filter", " 无法在内核中丢弃被封地址的连接，只能逐个拒绝。");
  }
}

HttpService::AddressRecord* HttpService::AdmitFromAddress(const std::string& peer) {
  bool net_bar = handlers_.is_net_bar && handlers_.is_net_bar(peer);
  int limit = net_bar ? limits_.NetBarConnectionsPerAddress : limits_.MaxConnectionsPerAddress;
  AddressRecord& record = addresses_[peer];
  if (record.connections < limit) {
    ++record.connections;
    return &record;
  }
  Notice(peer, " 地址 " + peer + " 的连接数已达上限 " + std::to_string(limit) + "，新连接被拒绝。");
  return nullptr;
}

void HttpService::ForgetAddress(const std::string& peer) {
  auto it = addresses_.find(peer);
  if (it == addresses_.end()) return;
  AddressRecord& record = it->second;
  // The record outlives its last connection while receive_due_us lies ahead; quiet_owing_ then
  // tells the sweep to look for it.
  if (--record.connections > 0) return;
  if (record.receive_due_us <= clock_.NowMicros()) {
    addresses_.erase(it);
  } else {
    quiet_owing_ = true;
  }
}

void HttpService::ForgetQuietAddresses(int64_t now) {
  if (!quiet_owing_) return;  // a room's thousands of addresses are walked only while one owes
  // Cleared first, then set again by the walk if some address without connections still owes.
  quiet_owing_ = false;
  std::erase_if(addresses_, [this, now](const auto& entry) {
    if (entry.second.connections > 0) return false;
    if (entry.second.receive_due_us <= now) return true;
    quiet_owing_ = true;
    return false;
  });
}

int64_t HttpService::ChargeReceive(AddressRecord& address, size_t bytes, int64_t now) {
  if (limits_.ReceiveRatePerAddress <= 0) return 0;
  int64_t bytes_per_second = static_cast<int64_t>(limits_.ReceiveRatePerAddress) * 1024;
  // Starting from now at the earliest means quiet time earns no credit beyond the burst. At 16384
  // KiB a second, 40 MiB from a paid-up address puts the due time 2.5 seconds ahead; less the 2
  // second burst, reads pause for 0.5 seconds.
  address.receive_due_us = std::max(address.receive_due_us, now) +
                           static_cast<int64_t>(bytes) * kMicrosPerSecond / bytes_per_second;
  int64_t ahead = address.receive_due_us - now - kReceiveBurstUs;
  if (ahead <= 0) return 0;
  ++paused_reads_;
  return std::min(ahead, kMaxReadPauseUs);
}

void HttpService::Notice(const std::string& key, const std::string& line) {
  // The log handler is tested first, so that without one no key is marked as noticed.
  if (handlers_.log && registry_.NoticeDue(key, clock_.NowMicros())) handlers_.log(line);
}

void HttpService::OnClose(Connection& connection) {
  if (!connection.context) return;  // refused at connect, never counted
  StopSweeping(StateOf(connection).sweep_slot);
  if (StateOf(connection).address) ForgetAddress(connection.PeerAddress());
  if (handlers_.on_close) handlers_.on_close(connection);
}

void HttpService::OnData(Connection& connection, std::string_view bytes) {
  HttpConnection& state = StateOf(connection);
  int64_t now = clock_.NowMicros();
  state.last_activity_us = now;
  if (state.head_started_us == 0) state.head_started_us = now;
  if (state.address) {
    if (int64_t pause = ChargeReceive(*state.address, bytes.size(), now)) connection.PauseReading(pause);
  }
  std::vector<HttpRequest> requests;
  auto status = state.reader.Feed(bytes, requests);
  if (!state.reader.Partial()) state.head_started_us = 0;
  for (auto& request : requests) {
    if (!Dispatch(connection, request)) return;
  }
  if (status == RequestReader::Status::kBad) return Refuse(connection, state.reader.RefusalReason());
  if (!state.push_stream) state.entry.SetIdle(!state.reader.Partial());
}

bool HttpService::Dispatch(Connection& connection, HttpRequest& request) {
  if (!connection.IsOpen()) return false;
  HttpConnection& state = StateOf(connection);
  RequestOrigin origin =
      ResolveOrigin(TrustedProxies(), connection.PeerAddress(), request.forwarded_for, request.forwarded_proto);
  request.peer_address = state.client_address = std::move(origin.client_address);
  request.secure = origin.secure;
  if (TrustedProxies().Trusts(connection.PeerAddress())) {
    if (std::optional<int> port = HostPort(request)) request.port_shift = *port - tcp_.Port();
  }
  // The proxy itself was let in at connect; its clients are checked one request at a time.
  if (!state.address && handlers_.is_banned && handlers_.is_banned(request.peer_address)) {
    connection.Close();
    return false;
  }
  if (request.received_us == 0) request.received_us = clock_.NowMicros();  // kept when dispatched again
  state.close_after_answer = request.close_connection;
  uint64_t sent_before = connection.BytesSentTotal();
  try {
    handlers_.on_request(connection, request);
  } catch (const std::exception& e) {
    if (handlers_.log) handlers_.log(" 请求 /" + OneLine(request.path) + " 出错：" + OneLine(e.what()));
    SendErrorAnswer(connection, handlers_.error_page ? handlers_.error_page() : std::string());
    return false;
  }
  // An answer given at once is complete here; one given later calls AnswerSent itself.
  if (connection.BytesSentTotal() != sent_before) AnswerSent(connection);
  return true;
}

void HttpService::Refuse(Connection& connection, Refusal refusal) {
  // The other refusals carry their answer's number as the enum value.
  if (refusal == Refusal::kSilent) return connection.Close();
  connection.Send(RefusalAnswer(static_cast<int>(refusal)));
  connection.CloseAfterSending();
}

void HttpService::SweepSlowAndIdle() {
  int64_t now = clock_.NowMicros();
  int64_t head_limit = static_cast<int64_t>(limits_.RequestHeadTimeout) * kMicrosPerSecond;
  int64_t idle_limit = static_cast<int64_t>(limits_.IdleTimeout) * kMicrosPerSecond;
  // Collected first and closed after the loop, because OnClose reorders swept_ through
  // StopSweeping. The shared pointers keep the connections alive until then.
  std::vector<ConnectionPtr> expired;
  for (size_t i = 0; i < swept_.size() && expired.size() < kMaxClosesPerSweep;) {
    Connection& connection = *swept_[i];
    const HttpConnection& state = StateOf(connection);
    if (state.push_stream) {
      StopSweeping(static_cast<uint32_t>(i));  // the last one moves into place i
      continue;
    }
    ++i;
    // A connection that has sent nothing since connecting goes by this test after 20 seconds by
    // default, not by the 75 of IdleTimeout.
    bool slow_head = state.head_started_us != 0 && now - state.head_started_us > head_limit;
    bool idle = now - state.last_activity_us > idle_limit;
    if (connection.IsOpen() && (slow_head || idle)) expired.push_back(connection.shared_from_this());
  }
  for (auto& connection : expired) connection->Close();  // the rest go on the next turns
  ForgetQuietAddresses(now);
  LiftEndedDrops(now);
}

// Removes in constant time by moving the last connection into the gap: with five entries, freeing
// slot 1 moves the one at 4 there and rewrites its sweep_slot. The removed one is marked
// kNotSwept, so a second call from OnClose does nothing.
void HttpService::StopSweeping(uint32_t slot) {
  if (slot == kNotSwept) return;
  StateOf(*swept_[slot]).sweep_slot = kNotSwept;
  Connection* last = swept_.back();
  swept_.pop_back();
  // The removed connection was itself the last, so nothing needs to move.
  if (slot == swept_.size()) return;
  swept_[slot] = last;
  StateOf(*last).sweep_slot = slot;
}

}  // namespace jade
