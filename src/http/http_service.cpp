#include "http/http_service.h"

#include "host/settings.h"
#include "http/response.h"

namespace jade {

namespace {

struct HttpConnection : ConnectionContext {
  explicit HttpConnection(RequestLimits limits) : reader(limits) {}
  RequestReader reader;
  int64_t last_activity_us = 0;
  int64_t head_started_us = 0;  // 0: no request begun
  bool push_stream = false;
};

HttpConnection& StateOf(Connection& connection) { return static_cast<HttpConnection&>(*connection.context); }

RequestLimits LimitsFrom(const Settings& s) {
  RequestLimits limits;
  limits.max_head_bytes = static_cast<size_t>(std::max(s.MaxRequestHead, 256));
  limits.max_body_bytes = static_cast<size_t>(std::max(s.MaxPostBody, 0));
  limits.max_say_body_bytes = static_cast<size_t>(std::max(s.MaxSayBody, 0));
  return limits;
}

}  // namespace

HttpService::HttpService(EventLoop& loop, const Clock& clock, const Settings& settings, Handlers handlers)
    : clock_(clock),
      settings_(settings),
      handlers_(std::move(handlers)),
      tcp_(loop,
           TcpService::Handlers{[this](Connection& c) { return OnConnect(c); },
                                [this](Connection& c, std::string_view bytes) { OnData(c, bytes); },
                                [this](Connection& c) { OnClose(c); }},
           static_cast<size_t>(std::max(settings.MaxSendQueue, 64 * 1024))),
      sweep_timer_(loop, 1000, [this] { SweepSlowAndIdle(); }) {}

void HttpService::Listen(uint16_t port) {
  tcp_.Listen(port);
  sweep_timer_.Start();
}

void HttpService::MarkPushStream(Connection& connection) {
  if (connection.context) StateOf(connection).push_stream = true;
}

bool HttpService::IsPushStream(const Connection& connection) {
  return connection.context && static_cast<const HttpConnection&>(*connection.context).push_stream;
}

bool HttpService::OnConnect(Connection& connection) {
  const std::string& peer = connection.PeerAddress();
  if (handlers_.is_banned && handlers_.is_banned(peer)) return false;
  int& count = connections_per_address_[peer];
  if (count >= settings_.MaxConnectionsPerAddress) {
    if (count == 0) connections_per_address_.erase(peer);
    return false;
  }
  ++count;
  auto state = std::make_unique<HttpConnection>(LimitsFrom(settings_));
  state->last_activity_us = clock_.NowMicros();
  connection.context = std::move(state);
  return true;
}

void HttpService::OnClose(Connection& connection) {
  if (!connection.context) return;  // refused at connect, never counted
  auto it = connections_per_address_.find(connection.PeerAddress());
  if (it != connections_per_address_.end() && --it->second <= 0) connections_per_address_.erase(it);
  if (handlers_.on_close) handlers_.on_close(connection);
}

void HttpService::OnData(Connection& connection, std::string_view bytes) {
  HttpConnection& state = StateOf(connection);
  int64_t now = clock_.NowMicros();
  state.last_activity_us = now;
  if (!state.reader.Partial()) state.head_started_us = now;
  std::vector<HttpRequest> requests;
  if (state.reader.Feed(bytes, requests) == RequestReader::Status::kBad) {
    connection.Close();
    return;
  }
  if (!state.reader.Partial()) state.head_started_us = 0;
  for (auto& request : requests) {
    if (!connection.IsOpen()) break;
    request.peer_address = connection.PeerAddress();
    try {
      handlers_.on_request(connection, request);
    } catch (const std::exception&) {
      SendErrorAnswer(connection, settings_);
      break;
    }
  }
}

void HttpService::SweepSlowAndIdle() {
  int64_t now = clock_.NowMicros();
  int64_t head_limit = static_cast<int64_t>(settings_.RequestHeadTimeout) * 1000000;
  int64_t idle_limit = static_cast<int64_t>(settings_.IdleTimeout) * 1000000;
  std::vector<ConnectionPtr> expired;
  for (const auto& connection : tcp_.Connections()) {
    if (!connection->context) continue;
    const HttpConnection& state = StateOf(*connection);
    if (state.push_stream) continue;
    bool slow_head = state.head_started_us != 0 && now - state.head_started_us > head_limit;
    bool idle = now - state.last_activity_us > idle_limit;
    if (slow_head || idle) expired.push_back(connection);
  }
  for (auto& connection : expired) connection->Close();
}

}  // namespace jade
