// A served copy of the sample site, and players who talk to it over loopback the way a
// browser does (a cookie jar, one connection per request), straight or through a proxy.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "test_support.h"

namespace jade::test {

// The sample site with its database made, served on free ports (the operators' port, ten
// above the game's, among them).
class ServedSite {
 public:
  // dsn: the DSN line's value ("" keeps the site's own SQLite file).
  explicit ServedSite(const std::string& dsn = "");
  // Another machine's copy of a site whose database is made: the same ports, listened on
  // at address alone (ListenAddress).
  ServedSite(const std::string& dsn, int port, const std::string& address);
  // Starts the server; more: its further arguments (--serve game,admin,1).
  void Start(const std::vector<std::string>& more = {});
  ServerProcess& Server() { return *server_; }
  int GamePort() const { return port_; }
  int RoomPort(int k) const { return port_ + k; }
  const TempSite& Site() const { return site_; }
  std::string Dsn() const;

 private:
  TempSite site_;
  int port_;
  std::unique_ptr<ServerProcess> server_;
};

class WebPlayer {
 public:
  WebPlayer(const ServedSite& site, std::string name);
  // From now on every request connects from the local address source and, when
  // forwarded_for is not empty, carries it as X-Forwarded-For (a proxy at source speaking
  // for that client) with X-Forwarded-Proto proto.
  void Via(std::string source, std::string forwarded_for = "", std::string proto = "http");
  // From now on requests to port go to the loopback address destination (the process that
  // serves it, on a site spread over several), not 127.0.0.1.
  void Route(int port, std::string destination) { routes_[port] = std::move(destination); }
  // Registers and logs in; false (with the page in LastBody) when either fails.
  bool Join();
  int Id() const { return id_; }
  std::optional<HttpAnswer> Get(int port, const std::string& path);
  std::optional<HttpAnswer> Post(int port, const std::string& path, const std::string& body);
  // The bank page's deposit of amount; the page's sentence, or nullopt without an answer.
  std::optional<std::string> Deposit(int amount);
  std::optional<std::string> State();
  // Enters room k and opens its push stream (kept open in Stream()); entry: the entry's
  // path (a room change from a room of another process comes to "/LoginChat.xsl?Move=1...").
  bool EnterRoom(int k, const std::string& entry = "/LoginChat.xsl?Style=1");
  HttpClient& Stream() { return *stream_; }
  // What the stream brought in its first 300 ms (its head and the room's prologue).
  const std::string& StreamStart() const { return stream_start_; }
  std::optional<HttpAnswer> Say(const std::string& text);
  const std::string& LastBody() const { return last_body_; }

 private:
  void TakeCookies(const HttpAnswer& answer);
  std::string CookieHeader() const;
  std::string RequestHeaders() const;  // the cookies, and what the proxy adds
  std::string DestinationOf(int port) const;

  const ServedSite& site_;
  std::string name_;
  int id_ = 0;
  int room_port_ = 0;
  std::map<std::string, std::string> cookies_;
  std::string last_body_;
  std::unique_ptr<HttpClient> stream_;
  std::string stream_start_;
  std::string source_, forwarded_for_, proto_;
  std::map<int, std::string> routes_;
};

// Runs f every tenth of a second until it holds or the time is up (a server's answer that
// comes by itself: a reconnection, an event from another process).
bool Eventually(const std::function<bool()>& f, std::chrono::milliseconds limit = std::chrono::seconds(15));

// Whether a page came and holds the text.
bool Shows(const std::optional<std::string>& page, const std::string& text);

}  // namespace jade::test
