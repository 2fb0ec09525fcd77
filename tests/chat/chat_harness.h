// A whole server in this process on loopback ports, with a pinned clock: the game, its
// game port and rooms, driven by browsers that are plain sockets read between turns of
// the loop. For the room tests, where time must stand still while streams stay open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "chat/room.h"
#include "host/host.h"
#include "test_support.h"

namespace jade::test {

class LoopbackSocket {
 public:
  explicit LoopbackSocket(int port);
  ~LoopbackSocket();
  void Send(const std::string& bytes);
  // Bytes that arrived; nothing waits.
  std::string Take();
  bool Closed() const { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

struct Answer {
  std::string head, body;
  bool ok = false;
};

class ChatServer;

// One browser: its cookies, and the push stream of the room it is in.
class Browser {
 public:
  explicit Browser(ChatServer& server) : server_(server) {}
  Answer Get(int port, const std::string& path);
  Answer Post(int port, const std::string& path, const std::string& body);
  // Logs in on the game port (after registering the name, with more form fields such as
  // "&Work=..." when given).
  void RegisterAndLogin(const std::string& name, const std::string& password = "pw", const std::string& fields = "");
  // Logs in again as the character registered last (a new session; the login's assignments run).
  void LogIn(const std::string& name, const std::string& password = "pw");
  Answer Enter(int room);
  // Opens the push stream of room k (with a query, "?E=..&N=.." to resume); what the stream
  // has received so far.
  void OpenStream(int room, const std::string& query = "");
  // Logs in as name (his row then given the columns, "N6=5,T='1'", before he enters), enters
  // room k and opens its stream, emptied: what the room is told from now on is what Stream()
  // gives.
  void Watch(const std::string& name, int room = 1, const std::string& columns = "");
  std::string Stream();  // everything the stream received since the last call, lines unnumbered
  std::string MarkedStream();  // the same as it came, each line with its number
  void CloseStream() { stream_.reset(); }
  Answer Say(const std::string& fields);  // a Say.xsl post to the current room
  // The same post, sent and not waited for: its answer comes through AwaitAnswer.
  std::unique_ptr<LoopbackSocket> SayLater(const std::string& fields);
  // The answer on s, waiting pumps turns of the loop at most (not ok when none came).
  Answer AwaitAnswer(LoopbackSocket& s, int pumps = 200);
  Answer Command(const std::string& word, const std::string& b = "", const std::string& c = "", const std::string& d = "");
  std::string& Cookie(const std::string& name) { return cookies_[name]; }
  int Id() const { return id_; }
  Visitor& Slot();  // his place in the room he entered last
  int SlotIndex();
  Room& CurrentRoom();
  // What a module keeps for his slot there (Room::SlotState).
  template <typename T>
  T& State() {
    return CurrentRoom().SlotState<T>(SlotIndex());
  }
  int room = 0;
  // Sent as X-Forwarded-For when not empty: a client behind a proxy at 127.0.0.1 (the
  // server then trusts that address).
  std::string forwarded_for;


 private:
  Answer Exchange(int port, const std::string& request);
  std::string PostRequest(const std::string& path, const std::string& body) const;
  std::string CookieHeader() const;
  ChatServer& server_;
  std::map<std::string, std::string> cookies_;
  std::unique_ptr<LoopbackSocket> stream_;
  int id_ = 0;
};

class ChatServer {
 public:
  // A copy of the sample site; jade_ini_extra lines go into [System]. Password work runs
  // inline unless the test wants the real threads.
  explicit ChatServer(const std::string& jade_ini_extra = "", bool inline_password_work = true);
  // The sample site exactly as it ships: its own jade.ini (newcomers' purse, membership,
  // registration limit and password cost included) and room files.
  struct AsShipped {};
  explicit ChatServer(AsShipped);
  ~ChatServer();
  void Pump();  // runs what is ready on the loop, a few times
  int GamePort() const { return base_port_; }
  int RoomPort(int k) const { return base_port_ + k; }
  Room& RoomAt(int k) { return *FindRoom(game, k); }
  bool InRoom(const std::string& name, int k = 1) { return RoomAt(k).FindSlotByName(name).has_value(); }
  // A character's row: one number or text column, and columns set ("N6=0,C20='0'").
  long long Number(int id, const std::string& column);
  std::string Text(int id, const std::string& column);
  void SetColumns(int id, const std::string& assignments);
  // Room k's settings file with one key changed, read again.
  void SetRoomKey(int k, const std::string& key, const std::string& value);

  TempSite site;
  std::filesystem::path old_dir;
  int base_port_;
  EventLoop loop;
  FixedClock clock{kTestNow};
  Random random{3};
  MemoryScreen screen;
  Host host;
  Game& game;

 private:
  struct Setup {
    std::optional<std::string> jade_ini_extra;  // over the tests' own settings; none: as shipped
    bool inline_password_work;
  };
  explicit ChatServer(const Setup& setup);
};

}  // namespace jade::test
