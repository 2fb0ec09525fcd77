/*
 * Runs pages without a socket: a request is built, its page is looked up in the table for its
 * method, and the answer lands in a shared slot. Get and Post turn the event loop until that slot
 * is filled, while SendPost hands the slot back so that a test can have several answers pending.
 * Characters are either written straight into the database or registered through the pages, and an
 * answer's Set-Cookie lines become the cookie text of the next request.
 */
#include "pages/page_test_support.h"

#include "platform/encoding.h"

namespace jade::test {

// game_ is built from the loop, clock, random source and screen, so the class must declare those
// four before it.
PageTest::PageTest(bool inline_password_work) : game_(loop_, clock_, random_, screen_) {
  game_.settings.INCDir = std::string(JADE_SITE_DIR) + "/inc/";
  game_.settings.PasswordHashMemory = 8;  // the least libsodium allows: tests need no real cost
  game_.settings.PasswordHashPasses = 1;
  if (inline_password_work) game_.RunPasswordWorkInline();
  game_.LoadDefinitionFiles();
  std::string reason;
  auto holder = TestDatabase::Create("sqlite", clock_, &reason);
  LoadSchema(holder->Db());
  holder->Db().Execute("insert into C(N3,N4,N5,N6,N7,N8,N9) values(0,0,0,0,0,0,0)");
  game_.UseDatabase(holder->Release());
}

PageTest::AnswerSlot PageTest::Send(HttpRequest request) {
  request.peer_address = peer_;
  // The page may answer after Send has returned, so the callback and the caller share ownership of
  // the slot.
  auto slot = std::make_shared<std::optional<PageAnswer>>();
  bool found = RunPage(request.method == HttpMethod::kGet ? kGamePages.get : kGamePages.post, game_, request,
                       [slot](PageAnswer a) { *slot = std::move(a); });
  EXPECT_TRUE(found) << request.path;
  // An unknown path fails the test, but the slot is filled all the same; otherwise Await would
  // wait for an answer that nobody gives.
  if (!found) *slot = PageAnswer("<no answer>");
  return slot;
}

PageAnswer PageTest::Await(const AnswerSlot& slot) {
  RunLoopUntil(loop_, [&] { return slot->has_value(); });  // answers after password work
  return slot->value_or(PageAnswer("<no answer>"));
}

HttpRequest PageTest::GetRequest(const std::string& path, const std::string& query, const std::string& cookies) {
  HttpRequest r;
  r.path = path;
  // With "&" on both sides the first and last parameters are delimited like those in the middle.
  // An empty query becomes "&&".
  r.params = "&" + query + "&";
  r.cookies = cookies;
  return r;
}

HttpRequest PageTest::PostRequest(const std::string& path, const std::string& body, const std::string& cookies) {
  HttpRequest r;
  r.method = HttpMethod::kPost;
  r.path = path;
  r.body = "&" + body + "&";
  r.cookies = cookies;
  return r;
}

PageAnswer PageTest::Get(const std::string& path, const std::string& query, const std::string& cookies) {
  return Await(Send(GetRequest(path, query, cookies)));
}

PageAnswer PageTest::Post(const std::string& path, const std::string& body, const std::string& cookies) {
  return Await(SendPost(path, body, cookies));
}

PageTest::AnswerSlot PageTest::SendPost(const std::string& path, const std::string& body, const std::string& cookies) {
  return Send(PostRequest(path, body, cookies));
}

int PageTest::AddCharacter(const std::string& name, const std::string& extra) {
  Db().Execute("insert into Y(C3) values(?)", {name});
  // The highest ID is the new row's because nothing else inserts between the two statements.
  int id = Db().Query("select Max(ID) from Y").Int(size_t{0});
  if (!extra.empty()) Db().Execute("update Y set " + extra + " where ID=?", {id});
  return id;
}

std::string PageTest::RegisterAndLogin(const std::string& name, const std::string& password, int* id_out) {
  // The name is percent-encoded but the password goes in as it is, so tests must pick one without
  // "&" or "%".
  auto registered = Post("Register.xsl", "Name=" + UrlComponent(name) + "&Pwd=" + password + "&Protect=p&Sex=男");
  EXPECT_TRUE(Says(registered, "注册成功")) << WireToUtf8(registered.body);
  int id = Db().Query("select ID from Y where C3=?", {name}).Int("ID");
  if (id_out) *id_out = id;
  auto login = Post("Login.xsl", "ID=" + std::to_string(id) + "&Name=" + UrlComponent(name) + "&Pwd=" + password + "&Style=1");
  EXPECT_EQ(login.body, "<script>this.location.href='/main1.htm'</script>");
  return CookiesFrom(login);
}

std::string PageTest::CookiesFrom(const PageAnswer& answer) {
  std::string cookies;
  size_t pos = 0;
  const std::string marker = "\r\nSet-Cookie: ";
  while ((pos = answer.extra_headers.find(marker, pos)) != std::string::npos) {
    pos += marker.size();
    size_t end = answer.extra_headers.find(';', pos);
    // Keeps name=value and drops the attributes: "MP=x; path=/" becomes " MP=x;", the form in
    // which tests write cookies by hand.
    cookies += " " + answer.extra_headers.substr(pos, end - pos) + ";";
  }
  return cookies;
}

}  // namespace jade::test
