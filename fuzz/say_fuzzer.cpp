// libFuzzer target: a room's Say.xsl post, fed arbitrary bytes as its body. A game on a
// copy of the sample site (the room tests' harness) is set up once, with a newcomer, a
// strong character of the PowerAdmin sect and a third visitor in room 1, whose pushes are
// drained now and then. Every input is framed as a POST by the request reader and handed
// to HandleSay for one of the two speakers (the first byte's low bit), half a minute after
// the one before it; a speaker who has left, or was thrown out, comes back first.
// The world carries over from input to input, so a finding may need its predecessors.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat/chat_harness.h"
#include "chat/commands.h"
#include "game/game.h"
#include "http/request.h"

namespace {

using jade::test::Browser;
using jade::test::ChatServer;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "say-fuzzer: %s\n", what);
  std::abort();
}

constexpr int kRoom = 1;
// Rich, strong, a member and of the PowerAdmin sect: most commands get past their checks.
const char* const kStrongColumns =
    "C8='高级管理员',N1=100000,N2=100000,N3=100000,N4=300,N5=100000,N6=100000000,N8=100000000,N10=100000,"
    "N16=100000,N19=100000,N20=100000,N21=100000,N22=100000,T='1'";

class Scene {
 public:
  Scene() : server_("SqliteSynchronous=NORMAL\nMaxSayBody=4096") {
    for (int i = 0; i < 3; ++i) visitors_.push_back(Arrive(i));
  }

  // The speaker of this input, present in the room with his stream open.
  Browser& Speaker(int which) {
    for (size_t i = 0; i < visitors_.size(); ++i) {
      if (!Present(*visitors_[i])) visitors_[i] = Return(std::move(visitors_[i]), static_cast<int>(i));
    }
    return *visitors_[static_cast<size_t>(which)];
  }

  void Say(Browser& speaker, const std::string& body) {
    server_.clock.Advance(30);
    std::string post = "POST /Say.xsl HTTP/1.1\r\nHost: localhost\r\nCookie: ID=" + std::to_string(speaker.Id()) +
                       "; Rnd=" + speaker.Cookie("Rnd") + "; cID=" + speaker.Cookie("cID") +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    jade::RequestReader reader{jade::RequestLimits{}};
    std::vector<jade::HttpRequest> requests;
    reader.Feed(post, requests);
    for (jade::HttpRequest& request : requests) {
      request.peer_address = "127.0.0.1";
      jade::PageAnswer answer;
      jade::HandleSay(server_.RoomAt(kRoom), server_.game, request, [&](jade::PageAnswer a) { answer = std::move(a); });
      Check(!answer.body.empty(), "an empty answer");  // half a minute apart, no post is held
    }
    server_.loop.Poll();
    // Nobody may be banned from the loopback address for long: the visitors come back.
    jade::BanTable(server_.game.Db()).Clear();
    server_.game.access.banned = {};
    if (++says_ % 32 == 0) {
      for (auto& v : visitors_) v->Stream();
    }
  }

  const std::string& SitePath() const { return server_.site.Path(); }

 private:
  // A new character in the room.
  std::unique_ptr<Browser> Arrive(int which) {
    auto b = std::make_unique<Browser>(server_);
    b->RegisterAndLogin(Name(which, ++arrivals_));
    Check(b->Id() > 0, "no login");
    if (which == 1) server_.SetColumns(b->Id(), kStrongColumns);
    Check(Enter(*b), "a new character cannot enter the room");
    return b;
  }

  // Names are Chinese only: 路人一, 掌门二, 看客三, ... (the count in Chinese digits).
  static std::string Name(int which, int count) {
    static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string digits;
    for (char c : std::to_string(count)) digits += kDigits[c - '0'];
    return (which == 0 ? "路人" : which == 1 ? "掌门" : "看客") + digits;
  }

  bool Enter(Browser& b) {
    b.room = 0;
    b.Enter(kRoom);
    if (b.room != kRoom) return false;
    b.OpenStream(kRoom);
    b.Stream();
    return Present(b);
  }

  // The same character again if he can come back, else a new one.
  std::unique_ptr<Browser> Return(std::unique_ptr<Browser> b, int which) {
    if (Enter(*b)) return b;
    return Arrive(which);
  }

  bool Present(Browser& b) {
    if (b.room != kRoom || b.Cookie("cID").empty()) return false;
    jade::Visitor& v = b.Slot();
    return v.ID == b.Id() && v.Socket;
  }

  ChatServer server_;
  std::vector<std::unique_ptr<Browser>> visitors_;
  int arrivals_ = 0;
  long long says_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Never destroyed (the loop and the database would go in any order at exit); only the
  // copy of the site is removed.
  static Scene* scene = [] {
    auto* s = new Scene();
    std::atexit([] { std::filesystem::remove_all(scene->SitePath()); });
    return s;
  }();
  Browser& speaker = scene->Speaker(data[0] & 1);
  scene->Say(speaker, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
