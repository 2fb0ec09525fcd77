// The events of a site on several processes. What one process must tell the others (a line
// for every room, a ban made or lifted, a change of the auction) goes out as a NOTIFY on the
// statement connection, so that inside a transaction it leaves at commit, with the change it
// announces, and never without it. Each process LISTENs on a connection of its own, read on
// the event loop; a lost listening connection is logged and made again, as the statement
// connection is. A process does not hear its own events: the sender acts on them itself.
// With SQLite there is one process and nobody to tell: publishing does nothing.
//
//   bus.Subscribe("say", [&](std::string_view fragment) { ... });   // from other processes
//   bus.Publish(db, "say", fragment);                                // to them
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace jade {

class Database;
class EventLoop;
struct DbConnectInfo;

class SiteBus {
 public:
  using Handler = std::function<void(std::string_view payload)>;
  using Log = std::function<void(const std::string&)>;
  // A payload is wire text of at most this many bytes: NOTIFY takes 8000 bytes of UTF-8,
  // and a wire character grows by half at most on the way (two bytes become three).
  static constexpr size_t kMaxPayload = 5000;

  explicit SiteBus(EventLoop& loop);
  ~SiteBus();
  SiteBus(const SiteBus&) = delete;
  SiteBus& operator=(const SiteBus&) = delete;

  // The events of topic that other processes publish go to handler (one per topic).
  void Subscribe(const std::string& topic, Handler handler);
  // Tells every other process of the site; on PostgreSQL one statement on db (inside a
  // transaction it goes out at commit), elsewhere nothing. A payload over kMaxPayload throws.
  void Publish(Database& db, std::string_view topic, std::string_view payload);
  // Listens for the other processes' events on a connection of its own to the data source
  // of info (a postgresql:// DSN; elsewhere nothing). The first connection is made before it
  // returns, the later ones on the loop. log gets the losses and recoveries.
  void Listen(const DbConnectInfo& info, Log log);
  // Whether this process listens (PostgreSQL), and whether its connection is up now.
  bool Listens() const { return listener_ != nullptr; }
  bool ListeningUp() const;
  // This bus as a sender: the process ("host:pid") and the bus's number in it, so that two
  // games of one test program hear each other.
  const std::string& Sender() const { return self_; }

  // One event as it arrives (from the listening connection, or a test): sender, topic and
  // payload; a process's own events and unknown topics are dropped.
  void Deliver(std::string_view sender, std::string_view topic, std::string_view payload);

 private:
  class Listener;  // the listening connection (site_bus.cpp)

  EventLoop& loop_;
  std::string self_;
  std::unordered_map<std::string, Handler> handlers_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace jade
