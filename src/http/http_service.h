// One HTTP service on its own port: a TCP service whose connections are read with the
// shared request reader and held to the limits against bad or hostile clients (request
// head size and time, body size, idle time, connections per address). Every complete
// request goes to the service's handler; an error that escapes it is answered with the
// error answer and the connection is closed. The game port, every room and the
// administration service are one each.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "http/request.h"
#include "platform/clock.h"
#include "platform/tcp_service.h"
#include "platform/timer.h"

namespace jade {

struct Settings;

class HttpService {
 public:
  using RequestHandler = std::function<void(Connection&, const HttpRequest&)>;
  struct Handlers {
    std::function<bool(const std::string& peer_address)> is_banned;  // refused at connect
    RequestHandler on_request;
    std::function<void(Connection&)> on_close;
  };

  // settings is read at each use, so an operator's reload changes the limits at once.
  HttpService(EventLoop& loop, const Clock& clock, const Settings& settings, Handlers handlers);

  // Listens; throws std::system_error when the port cannot be had.
  void Listen(uint16_t port);
  TcpService& Tcp() { return tcp_; }
  size_t ConnectionCount() const { return tcp_.ConnectionCount(); }

  // A push stream answers for ever: it is exempt from the idle limit.
  static void MarkPushStream(Connection& connection);
  static bool IsPushStream(const Connection& connection);

  // Drops connections over the time limits; runs every second on its own timer.
  void SweepSlowAndIdle();

 private:
  bool OnConnect(Connection& connection);
  void OnData(Connection& connection, std::string_view bytes);
  void OnClose(Connection& connection);

  const Clock& clock_;
  const Settings& settings_;
  Handlers handlers_;
  TcpService tcp_;
  Timer sweep_timer_;
  std::unordered_map<std::string, int> connections_per_address_;
};

}  // namespace jade
