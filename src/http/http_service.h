// One HTTP service on its own port: a TCP service whose connections are read with the
// shared request reader and held to the limits against bad or hostile clients (request
// head size and time, body size, idle time, connections per address, and with every
// other service of the process the total of open connections). Every complete request
// goes to the service's handler; an error that escapes it is answered with the error
// answer and the connection is closed. The game port, every room and the administration
// service are one each.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "http/connection_registry.h"
#include "http/forwarded.h"
#include "http/request.h"
#include "platform/clock.h"
#include "platform/tcp_service.h"
#include "platform/timer.h"

namespace jade {

struct HttpLimits;

class HttpService {
 public:
  using RequestHandler = std::function<void(Connection&, const HttpRequest&)>;
  using AddressCheck = std::function<bool(const std::string& peer_address)>;
  struct Handlers {
    // Refused at connect without a byte; for a trusted proxy's connection, where the peer
    // stands for many clients, each request's client is checked instead (and refused alike).
    AddressCheck is_banned;
    RequestHandler on_request;
    std::function<void(Connection&)> on_close;
    AddressCheck is_net_bar;  // allowed NetBarConnectionsPerAddress instead of MaxConnectionsPerAddress
    // A line for the system log (starting with a blank) when a connection limit bites or
    // a handler fails.
    std::function<void(const std::string& line)> log;
    // The page of the 500 answer to a request whose handler failed.
    std::function<std::string()> error_page;
  };

  // limits are read at each use, so an operator's reload changes them at once. registry
  // counts the connections of every service of the process together.
  HttpService(EventLoop& loop, const Clock& clock, const HttpLimits& limits, ConnectionRegistry& registry,
              Handlers handlers);

  // Listens on the address ("" = every one); throws std::system_error when the port cannot be had.
  void Listen(uint16_t port, const std::string& address = "");
  TcpService& Tcp() { return tcp_; }
  size_t ConnectionCount() const { return tcp_.ConnectionCount(); }

  // A push stream answers for ever: it is exempt from the idle limit and never closed
  // to make room for others.
  static void MarkPushStream(Connection& connection);
  static bool IsPushStream(const Connection& connection);
  // The client of the connection's latest request (through a trusted proxy, the one it
  // forwarded for; a push stream's is that of the request that opened it); the peer before
  // any request.
  static const std::string& ClientAddress(const Connection& connection);
  // Called once an answer has been handed over (by Dispatch for one given at once): it is
  // written now, and a request with "Connection: close" then closes its connection.
  static void AnswerSent(Connection& connection);
  // Runs the handler for a request (again, for one it set aside): an error that escapes it
  // is answered with the error page. False when the connection is to be read no further.
  bool Dispatch(Connection& connection, HttpRequest& request);

  // Drops connections over the time limits, at most kMaxClosesPerSweep of them a turn, so
  // that thousands timing out together never stall the loop at once; runs on its own timer.
  void SweepSlowAndIdle();
  static constexpr int64_t kSweepPeriodMs = 25;
  static constexpr size_t kMaxClosesPerSweep = 50;

  // An address may send ReceiveRatePerAddress KiB a second, and this much ahead of it, before
  // its connections' reads are paused (for at most kMaxReadPauseUs at a time).
  static constexpr int64_t kReceiveBurstUs = 2'000'000;
  static constexpr int64_t kMaxReadPauseUs = 1'000'000;
  uint64_t PausedReads() const { return paused_reads_; }
  size_t AddressesKept() const { return addresses_.size(); }

  // An address whose connects meet a limit (banned, its own cap, the process's cap, or
  // taking an idle one's place there) this often in a second is reconnecting as fast as it
  // is turned away: the kernel then drops its connects before they are accepted, first
  // for kFirstDropSeconds, twice as long each time it comes back within kDropMemorySeconds
  // of its last drop, at most kLongestDropSeconds.
  static constexpr int kConnectsAtLimitBeforeDrop = 50;
  static constexpr int64_t kFirstDropSeconds = 10;
  static constexpr int64_t kLongestDropSeconds = 640;
  static constexpr int64_t kDropMemorySeconds = 600;

  // What the service keeps per peer address: its open connections, and the time at which
  // the bytes it has sent are paid for at its receive rate (kept until then, though none
  // is open, so that reconnecting does not refill the budget).
  struct AddressRecord {
    int connections = 0;
    int64_t receive_due_us = 0;
  };

 private:
  bool OnConnect(Connection& connection);
  // The proxies of TrustedProxies, parsed again when the setting's text changes.
  const ProxyList& TrustedProxies();
  AddressRecord* AdmitFromAddress(const std::string& peer);
  void ForgetAddress(const std::string& peer);
  // Counts bytes received from the address; how long the connection's reads should pause.
  int64_t ChargeReceive(AddressRecord& address, size_t bytes, int64_t now);
  void ForgetQuietAddresses(int64_t now);
  void NoteConnectAtLimit(const std::string& peer);
  void LiftEndedDrops(int64_t now);
  void ApplyDrops();
  void OnData(Connection& connection, std::string_view bytes);
  void Refuse(Connection& connection, Refusal refusal);
  void OnClose(Connection& connection);
  void StopSweeping(uint32_t slot);
  void Notice(const std::string& key, const std::string& line);

  const Clock& clock_;
  const HttpLimits& limits_;
  ConnectionRegistry& registry_;
  Handlers handlers_;
  TcpService tcp_;
  Timer sweep_timer_;
  // The connections the sweep looks at: all but the push streams, which leave at the first
  // sweep after they become one (a room's thousands are then never walked).
  std::vector<Connection*> swept_;
  std::unordered_map<std::string, AddressRecord> addresses_;
  bool quiet_owing_ = false;  // an address with no connection left is still kept for its debt
  std::unordered_map<std::string, int> connects_at_limit_;  // this second's, per address
  int64_t connects_at_limit_second_us_ = 0;
  struct Drop {
    int64_t until_us = 0;
    int64_t seconds = 0;
    bool lifted = false;  // kept until kDropMemorySeconds after until_us
  };
  std::unordered_map<std::string, Drop> drops_;
  uint64_t paused_reads_ = 0;
  std::string trusted_text_;
  ProxyList trusted_;
};

}  // namespace jade
