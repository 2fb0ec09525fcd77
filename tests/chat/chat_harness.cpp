#include "chat/chat_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "chat/room.h"
#include "db/database.h"
#include "db/init_db.h"
#include "e2e/server_process.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade::test {

LoopbackSocket::LoopbackSocket(int port) : fd_(ConnectLoopback(port)) {
  // A failed connection counts as closed from the start, so a test can ask Closed() without a
  // separate error path.
  closed_ = fd_ < 0;
  // Take depends on this: a blocking recv on an idle socket would stop the very thread that has to
  // run the server.
  if (fd_ >= 0) fcntl(fd_, F_SETFL, O_NONBLOCK);
}

LoopbackSocket::~LoopbackSocket() {
  if (fd_ >= 0) close(fd_);
}

void LoopbackSocket::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return;
    // otherwise SIGPIPE would end the test process.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // The rest is dropped without a report, also when the socket's buffer is full, so this suits
    // short requests.
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string LoopbackSocket::Take() {
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    // Zero means the server closed its end. A negative result, such as nothing waiting, leaves the
    // flag alone, so Closed() is only as fresh as the last Take().
    if (n == 0) closed_ = true;
    break;
  }
  return out;
}

ChatServer::ChatServer(const std::string& jade_ini_extra, bool inline_password_work)
    : ChatServer(Setup{jade_ini_extra, inline_password_work}) {}

ChatServer::ChatServer(AsShipped) : ChatServer(Setup{std::nullopt, true}) {}

ChatServer::ChatServer(const Setup& setup) : host(loop, clock, random, screen), game(host.GetGame()) {
  old_dir = std::filesystem::current_path();
  std::filesystem::current_path(site.Path());
  if (setup.jade_ini_extra) {
    std::string ini = *ReadWholeFile("jade.ini");
    // Newcomers start with nothing and membership counts here, so that the tests' sums and
    // refusals stay plain.
    ini.replace(ini.find("[System]"), 8,
                "[System]\n" + *setup.jade_ini_extra +
                    "\nPasswordHashMemory=8\nPasswordHashPasses=1\nBaseSM=0\nBaseSilver=0\nMember=1\nChangeWork=0\n");
    site.Write("jade.ini", ini);
  } else {
    site.Write("jade.ini", *ReadWholeFile(std::string(JADE_SITE_DIR) + "/jade.ini"));
  }
  {
    auto db = Database::Connect({"sqlite3://db=jade.db", "", "", "NORMAL"}, clock);
    InitializeDatabase(*db, "x");
  }
  base_port_ = FreePortRange(5);
  if (setup.inline_password_work) game.RunPasswordWorkInline();
  host.Start(StartOptions{base_port_, {}});
  host.PrepareDatabase();
}

// A destructor's body runs before the members are destroyed, so the process has left the site's
// directory by the time the site object goes.
ChatServer::~ChatServer() { std::filesystem::current_path(old_dir); }

long long ChatServer::Number(int id, const std::string& column) {
  // A placeholder can bind a value but not a column name, so the column is pasted in and must come
  // from the test itself.
  return game.Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
}

std::string ChatServer::Text(int id, const std::string& column) {
  return game.Db().Query("select " + column + " from Y where ID=?", {id}).Text(size_t{0});
}

void ChatServer::SetColumns(int id, const std::string& assignments) {
  game.Db().Execute("update Y set " + assignments + " where ID=?", {id});
}

void ChatServer::SetRoomKey(int k, const std::string& key, const std::string& value) {
  // Room files are named after the default game port, not the port this server really uses.
  std::string file = std::to_string(kDefaultGamePort + k) + ".ini";
  std::string ini = *ReadWholeFile(file);
  // The leading line break keeps a longer key with the same ending from matching. The key must
  // already be in the file, below its first line. In "\nA=1\nB=2", at is 0 and end is 4, so the
  // three characters A=1 are replaced.
  size_t at = ini.find("\n" + key + "=");
  size_t end = ini.find('\n', at + 1);
  ini.replace(at + 1, end - at - 1, key + "=" + value);
  site.Write(file, ini);
  RoomAt(k).LoadRoomSettings(false);
}

void ChatServer::Pump() {
  // One exchange takes several turns of the loop, and the short real pause lets loopback bytes
  // arrive. The pinned clock does not move meanwhile.
  for (int i = 0; i < 6; ++i) {
    loop.Poll();
    usleep(1000);
  }
}

Answer Browser::Exchange(int port, const std::string& request) {
  LoopbackSocket s(port);
  s.Send(request);
  return AwaitAnswer(s);
}

Answer Browser::AwaitAnswer(LoopbackSocket& s, int pumps) {
  std::string data;
  for (int i = 0; i < pumps; ++i) {
    server_.Pump();
    data += s.Take();
    size_t head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    Answer a;
    // Two characters past the end keep the last header's own line break in the head.
    a.head = data.substr(0, head_end + 2);
    size_t pos = a.head.find("Content-Length: ");
    size_t length = pos == std::string::npos ? 0 : std::stoul(a.head.substr(pos + 16));
    // The body is still arriving, so keep pumping. Without a Content-Length the length is 0 and
    // the answer counts as complete with an empty body.
    if (data.size() < head_end + 4 + length) continue;
    a.body = data.substr(head_end + 4, length);
    a.ok = true;
    size_t c = 0;
    while ((c = a.head.find("Set-Cookie: ", c)) != std::string::npos) {
      c += 12;
      // For "cID=3; path=/" the name runs to the equals sign and the value to the semicolon; a
      // later cookie of the same name replaces the earlier one.
      size_t eq = a.head.find('=', c), end = a.head.find(';', c);
      cookies_[a.head.substr(c, eq - c)] = a.head.substr(eq + 1, end - eq - 1);
    }
    return a;
  }
  return Answer{};
}

std::string Browser::CookieHeader() const {
  std::string header;
  for (const auto& [name, value] : cookies_) header += (header.empty() ? "" : "; ") + name + "=" + value;
  std::string forwarded = forwarded_for.empty() ? "" : "X-Forwarded-For: " + forwarded_for + "\r\n";
  return (header.empty() ? "" : "Cookie: " + header + "\r\n") + forwarded;
}

Answer Browser::Get(int port, const std::string& path) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + CookieHeader() + "\r\n");
}

std::string Browser::PostRequest(const std::string& path, const std::string& body) const {
  return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + CookieHeader() +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Answer Browser::Post(int port, const std::string& path, const std::string& body) {
  return Exchange(port, PostRequest(path, body));
}

void Browser::RegisterAndLogin(const std::string& name, const std::string& password, const std::string& fields) {
  Answer r = Post(server_.GamePort(), "/Register.xsl",
                  "Name=" + UrlComponent(name) + "&Pwd=" + password + "&Sex=" + UrlComponent("男") + fields);
  size_t pos = r.body.find("你的登录ID号为：");
  ASSERT_NE(pos, std::string::npos) << r.body;
  id_ = std::stoi(r.body.substr(pos + std::string("你的登录ID号为：").size()));
  LogIn(name, password);
}

void Browser::LogIn(const std::string& name, const std::string& password) {
  Answer login = Post(server_.GamePort(), "/Login.xsl",
                      "ID=" + std::to_string(id_) + "&Name=" + UrlComponent(name) + "&Pwd=" + password + "&Style=1");
  ASSERT_NE(login.body.find("main1.htm"), std::string::npos) << WireToUtf8(login.body.substr(login.body.find("<p>")));
}

Answer Browser::Enter(int k) {
  Answer a = Get(server_.RoomPort(k), "/LoginChat.xsl?Style=1");
  // A refused entry keeps the previous room, and Say and Slot go on using that one.
  if (a.body.find("chat1.htm") != std::string::npos) room = k;
  return a;
}

void Browser::Watch(const std::string& name, int k, const std::string& columns) {
  RegisterAndLogin(name);
  if (!columns.empty()) server_.SetColumns(id_, columns);
  Enter(k);
  OpenStream(k);
  server_.Pump();
  Stream();
}

int Browser::SlotIndex() { return std::stoi(Cookie("cID")); }
Room& Browser::CurrentRoom() { return server_.RoomAt(room); }
Visitor& Browser::Slot() { return CurrentRoom().Slot(SlotIndex()); }

void Browser::OpenStream(int k, const std::string& query) {
  stream_ = std::make_unique<LoopbackSocket>(server_.RoomPort(k));
  stream_->Send("GET /Connect.xsl" + query + " HTTP/1.1\r\nHost: localhost\r\n" + CookieHeader() + "\r\n");
  server_.Pump();
}

std::string Browser::MarkedStream() {
  server_.Pump();
  return stream_ ? stream_->Take() : "";
}

std::string Browser::Stream() {
  // The numbers every line carries for a resume, taken off: most tests are about the lines.
  static const std::regex kEmptyMark("<script n=[0-9]+></script>"), kMark("<script n=[0-9]+>");
  // Empty marks must go first, whole; the other replacement would turn them into empty script tags
  // that stay in the text.
  return std::regex_replace(std::regex_replace(MarkedStream(), kEmptyMark, ""), kMark, "<script>");
}

Answer Browser::Say(const std::string& fields) { return Post(server_.RoomPort(room), "/Say.xsl", fields); }

std::unique_ptr<LoopbackSocket> Browser::SayLater(const std::string& fields) {
  auto s = std::make_unique<LoopbackSocket>(server_.RoomPort(room));
  // Nothing is pumped here, so the server sees the post at the next turn of the loop.
  s->Send(PostRequest("/Say.xsl", fields));
  return s;
}

Answer Browser::Command(const std::string& word, const std::string& b, const std::string& c, const std::string& d) {
  // Each part is encoded by itself, so an ampersand or equals sign in an argument cannot start
  // another field.
  return Say("l=C&a=" + UrlComponent(word) + "&b=" + UrlComponent(b) + "&c=" + UrlComponent(c) + "&d=" + UrlComponent(d));
}

}  // namespace jade::test
