#include "http/request.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

HttpRequest Head(const std::string& text, long long* length = nullptr) {
  long long ignored = 0;
  auto request = ParseRequestHead(text, length ? length : &ignored);
  EXPECT_TRUE(request.has_value()) << text;
  return request.value_or(HttpRequest{});
}

TEST(ParseRequestHead, RequestLines) {
  struct Case {
    const char* head;
    const char* path;
    const char* params;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "", "&&"},
      {"GET /State.xsl?Page=2&L=3 HTTP/1.1\r\n\r\n", "State.xsl", "&Page=2&L=3&"},
      {"GET /images/a%20b.gif HTTP/1.1\r\n\r\n", "images/a%20b.gif", "&&"},  // never decoded
      {"GET /x?a=1?b HTTP/1.0\r\n\r\n", "x", "&a=1?b&"},
      {"GET /nohttp\r\nHost: x HTTP\r\n\r\n", "", "&&"},  // no " HTTP" on the request line
      {"POST /Login.xsl HTTP/1.1\r\n\r\n", "Login.xsl", ""},
      {"POST /Say.xsl?x=1 HTTP/1.1\r\n\r\n", "Say.xsl", "x=1"},
      {"POST / HTTP/1.1\r\n\r\n", "", ""},
  };
  for (const auto& c : cases) {
    HttpRequest r = Head(c.head);
    EXPECT_EQ(r.path, c.path) << c.head;
    EXPECT_EQ(r.params, c.params) << c.head;
  }
  long long length = 0;
  EXPECT_FALSE(ParseRequestHead("HEAD / HTTP/1.1\r\n\r\n", &length).has_value());
}

TEST(ParseRequestHead, CookiesDatesAndLengths) {
  HttpRequest r = Head("GET / HTTP/1.1\r\nHost: h\r\nCookie: ID=12; Rnd=345; PwdS=abc\r\n\r\n");
  EXPECT_EQ(r.cookies, " ID=12; Rnd=345; PwdS=abc;");
  EXPECT_EQ(GetCookieValue(r.cookies, "ID"), "12");
  EXPECT_EQ(GetCookieValue(r.cookies, "Rnd"), "345");
  EXPECT_EQ(GetCookieValue(r.cookies, "PwdS"), "abc");
  EXPECT_EQ(GetCookieValue(r.cookies, "Pwd"), "");  // no match inside the longer name
  EXPECT_EQ(GetCookieValue(" cID=7; ID=3;", "ID"), "3");
  EXPECT_EQ(GetCookieValue(" cID=7;", "ID"), "");
  EXPECT_EQ(Head("GET / HTTP/1.1\r\n\r\n").cookies, "");

  const char* date = "Sat, 12 Dec 2026 12:00:00 GMT";
  EXPECT_EQ(Head(std::string("GET / HTTP/1.1\r\nIf-Modified-Since: ") + date + "\r\n\r\n").modified_since, date);
  // More text after the date, so no line end within 33 bytes: no date at all.
  EXPECT_EQ(Head(std::string("GET / HTTP/1.1\r\nIf-Modified-Since: ") + date + "; length=120\r\n\r\n").modified_since,
            "");

  long long length = -1;
  Head("POST /Login.xsl HTTP/1.1\r\nContent-Length: 40\r\n\r\n", &length);
  EXPECT_EQ(length, 40);
  Head("POST /Login.xsl HTTP/1.1\r\nContent-Length: 12345678901\r\n\r\n", &length);
  EXPECT_EQ(length, 0);  // no line end within 10 bytes
  Head("POST /Login.xsl HTTP/1.1\r\nContent-Length: -5\r\n\r\n", &length);
  EXPECT_EQ(length, 0);
}

std::vector<HttpRequest> FeedPieces(const std::vector<std::string>& pieces, RequestLimits limits = {}) {
  RequestReader reader(limits);
  std::vector<HttpRequest> out;
  for (const auto& p : pieces) EXPECT_EQ(reader.Feed(p, out), RequestReader::Status::kNeedMore);
  return out;
}

TEST(RequestReader, APostBodyInTwoPiecesIsDispatchedOnceWhole) {
  std::string body(40, 'x');
  body.replace(0, 6, "Name=a");
  std::string head = "POST /Register.xsl HTTP/1.1\r\nContent-Length: 40\r\n\r\n";
  RequestReader reader;
  std::vector<HttpRequest> out;
  reader.Feed(head + body.substr(0, 25), out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(reader.Partial());
  reader.Feed(body.substr(25), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].body, "&" + body + "&");
  EXPECT_EQ(GetFormValue(out[0].Form(), "Name"), "a" + std::string(34, 'x'));
  EXPECT_FALSE(reader.Partial());
}

TEST(RequestReader, EverySplitOfARequestGivesTheSameRequests) {
  std::string stream =
      "GET /State.xsl?Page=2 HTTP/1.1\r\nCookie: ID=1; Rnd=2\r\n\r\n"
      "POST /Say.xsl HTTP/1.1\r\nCookie: cID=3\r\nContent-Length: 8\r\n\r\nl=hi&w=x\r\n"
      "GET / HTTP/1.1\r\n\r\n";
  auto whole = FeedPieces({stream});
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[1].body, "&l=hi&w=x&");
  EXPECT_EQ(whole[1].cookies, " cID=3;");
  for (size_t split = 1; split < stream.size(); ++split) {
    auto parts = FeedPieces({stream.substr(0, split), stream.substr(split)});
    ASSERT_EQ(parts.size(), 3u) << split;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(parts[i].path, whole[i].path) << split;
      EXPECT_EQ(parts[i].params, whole[i].params) << split;
      EXPECT_EQ(parts[i].cookies, whole[i].cookies) << split;
      EXPECT_EQ(parts[i].body, whole[i].body) << split;
    }
  }
}

TEST(RequestReader, QuirksOfOldBrowsers) {
  // A POST without Content-Length is complete with its first arrival.
  auto no_length = FeedPieces({"POST /Login.xsl HTTP/1.1\r\n\r\nID=1&Pwd=x"});
  ASSERT_EQ(no_length.size(), 1u);
  EXPECT_EQ(no_length[0].body, "&ID=1&Pwd=x&");
  // A CR LF inside the body (counted in the length) is dropped; a stray one after it too.
  auto crlf = FeedPieces({"POST /Login.xsl HTTP/1.1\r\nContent-Length: 6\r\n\r\nID=1\r\n\r\n"});
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].body, "&ID=1&");
  // A GET without If-Modified-Since has none, even after one that had it.
  auto two = FeedPieces({"GET /a.gif HTTP/1.1\r\nIf-Modified-Since: Sat, 12 Dec 2026 12:00:00 GMT\r\n\r\n"
                         "GET /a.gif HTTP/1.1\r\n\r\n"});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].modified_since, "");
  // Other methods are ignored and what follows them is still read.
  auto other = FeedPieces({"OPTIONS / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n"});
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].path, "x");
}

TEST(RequestReader, LimitsMakeTheConnectionBad) {
  RequestLimits limits;
  limits.max_head_bytes = 100;
  limits.max_body_bytes = 50;
  limits.max_say_body_bytes = 10;
  struct Case {
    std::string bytes;
    RequestReader::Status status;
  } cases[] = {
      {std::string(101, 'G'), RequestReader::Status::kBad},  // a head that never ends
      {"GET / HTTP/1.1\r\nX: " + std::string(90, 'a') + "\r\n\r\n", RequestReader::Status::kBad},
      {"POST /a HTTP/1.1\r\nContent-Length: 51\r\n\r\n", RequestReader::Status::kBad},
      {"POST /a HTTP/1.1\r\nContent-Length: 50\r\n\r\n", RequestReader::Status::kNeedMore},
      {"POST /Say.xsl HTTP/1.1\r\nContent-Length: 11\r\n\r\n", RequestReader::Status::kBad},
      {"GET / HTTP/1.1\r\nX: " + std::string(60, 'a') + "\r\n\r\n", RequestReader::Status::kNeedMore},
  };
  for (const auto& c : cases) {
    RequestReader reader(limits);
    std::vector<HttpRequest> out;
    EXPECT_EQ(reader.Feed(c.bytes, out), c.status) << c.bytes;
  }
}

TEST(DecodeFormText, DecodesThenNeutralisesOnBothPaths) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%27b+c", "a`b c"},
      {"100%", "100%"},                 // undecoded ...
      {"it's+100%", "it`s+100%"},       // ... and still neutralised
      {"x%3Cy", "x[y"},
      {"a\\b%5Cc", "a/b/c"},
      {"%D5%C5%C8%FD", "张三"},
      {"%95%5C", "\x95\x5C"},            // a GBK trail byte 0x5C is no backslash
      {"%95%27", "\x95`"},               // 0x27 is no trail byte: a real quote
      {"%81%30%27%30", "\x81\x30`0"},    // no four-byte character either
      {"%2", "%2"},
      {"%zz", "%zz"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeFormText(c.in), c.out) << c.in;
}

TEST(FormValues, NamesAndNumbers) {
  std::string form = "&Page=2&L=%D2%A9&Name=&Big=99999999999&";
  EXPECT_EQ(GetFormValue(form, "Page"), "2");
  EXPECT_EQ(GetFormValue(form, "Missing"), "");
  EXPECT_EQ(GetFormValue(form, "Name"), "");
  EXPECT_EQ(GetFormValue("&xPage=5&Page=6&", "Page"), "6");
  struct Case {
    const char* text;
    int value;
  } numbers[] = {{"2", 2}, {"-3", -3}, {"", 7}, {"x", 7}, {"%31", 7}, {"99999999999", 7}, {"2147483647", 2147483647}};
  for (const auto& c : numbers) EXPECT_EQ(FormNumber(c.text, 7), c.value) << c.text;
}

}  // namespace
}  // namespace jade
