#include "http/request.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

// For heads that must be accepted. A refusal is reported together with the text, and the request
// is still returned, because the ASSERT macros cannot be used in a function that returns a value.
HttpRequest Head(const std::string& text) {
  RequestHead head = ParseRequestHead(text);
  EXPECT_EQ(head.refusal, Refusal::kNone) << text;
  return head.request;
}

TEST(ParseRequestHead, RequestLines) {
  // The path loses its leading slash and ends at the first question mark; a later one stays in the
  // parameters. A GET's parameters get an & at both ends, so that a name can be matched with the &
  // in front of it, and an empty query becomes "&&". A POST keeps its query bare, as its form
  // values come from the body.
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
  EXPECT_EQ(ParseRequestHead("HEAD / HTTP/1.1\r\n\r\n").refusal, Refusal::kNotImplemented);
}

TEST(ParseRequestHead, CookiesDatesAndLengths) {
  HttpRequest r = Head("GET / HTTP/1.1\r\nHost: h\r\nCookie: ID=12; Rnd=345; PwdS=abc\r\n\r\n");
  // The stored text keeps the blank in front and gains a closing semicolon, so each cookie in it
  // reads " name=value;" and can be found by its name with the blank before it. That is how ID is
  // told apart from cID below.
  EXPECT_EQ(r.cookies, " ID=12; Rnd=345; PwdS=abc;");
  EXPECT_EQ(GetCookieValue(r.cookies, "ID"), "12");
  EXPECT_EQ(GetCookieValue(r.cookies, "Rnd"), "345");
  EXPECT_EQ(GetCookieValue(r.cookies, "PwdS"), "abc");
  EXPECT_EQ(GetCookieValue(r.cookies, "Pwd"), "");  // no match inside the longer name
  EXPECT_EQ(GetCookieValue(" cID=7; ID=3;", "ID"), "3");
  EXPECT_EQ(GetCookieValue(" cID=7;", "ID"), "");
  EXPECT_EQ(Head("GET / HTTP/1.1\r\n\r\n").cookies, "");

  // The date alone has 29 characters; with "; length=120" behind it the value has 41.
  const char* date = "Sat, 12 Dec 2026 12:00:00 GMT";
  EXPECT_EQ(Head(std::string("GET / HTTP/1.1\r\nIf-Modified-Since: ") + date + "\r\n\r\n").modified_since, date);
  // More text after the date, so no line end within 33 bytes: no date at all.
  EXPECT_EQ(Head(std::string("GET / HTTP/1.1\r\nIf-Modified-Since: ") + date + "; length=120\r\n\r\n").modified_since,
            "");

  // The optional keeps a missing length apart from a length of 0. Eleven digits are accepted,
  // beyond the range of 32 bits, while nineteen digits, a sign, a list or an empty value are
  // refused. A repeated header passes when both values agree, and Transfer-Encoding is refused on
  // a GET as on a POST, whatever its value.
  struct LengthCase {
    const char* head;
    std::optional<uint64_t> length;
    Refusal refusal;
  } lengths[] = {
      {"POST /a HTTP/1.1\r\nContent-Length: 40\r\n\r\n", 40, Refusal::kNone},
      {"POST /a HTTP/1.1\r\ncontent-LENGTH:40 \r\n\r\n", 40, Refusal::kNone},
      {"POST /a HTTP/1.1\r\n\r\n", std::nullopt, Refusal::kNone},
      {"POST /a HTTP/1.1\r\nContent-Length: 12345678901\r\n\r\n", 12345678901, Refusal::kNone},
      {"POST /a HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: -5\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: +5\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length:\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\nCONTENT-LENGTH: 5\r\n\r\n", 5, Refusal::kNone},
      {"POST /a HTTP/1.1\r\nContent-Length : 5\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"GET /a HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      // A folded line, or one without a colon, is read otherwise by a proxy in front.
      {"POST /a HTTP/1.1\r\nX-A: 1\r\n Content-Length: 5\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\n\t6\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"GET /a HTTP/1.1\r\nHost: a\r\nno colon here\r\n\r\n", std::nullopt, Refusal::kBadRequest},
      {"GET /a HTTP/1.1\r\nHost: a\r\nCookie: x=1;  y=2\r\n\r\n", std::nullopt, Refusal::kNone},
  };
  for (const auto& c : lengths) {
    RequestHead head = ParseRequestHead(c.head);
    EXPECT_EQ(head.refusal, c.refusal) << c.head;
    // The length is compared for accepted heads alone, since a refused request is not read any
    // further.
    if (head.refusal == Refusal::kNone) {
      EXPECT_EQ(head.content_length, c.length) << c.head;
    }
  }

  // The value is a list whose words are compared without regard to case. The header's name has to
  // start its line, so the same words inside X-Note do not close the connection.
  EXPECT_TRUE(Head("GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n").close_connection);
  EXPECT_TRUE(Head("GET / HTTP/1.1\r\nconnection:close\r\n\r\n").close_connection);
  EXPECT_FALSE(Head("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n").close_connection);
  EXPECT_FALSE(Head("GET / HTTP/1.1\r\nX-Note: Connection: close\r\n\r\n").close_connection);
}

// For input without a refusal or a closing request. kNeedMore is the status after complete
// requests too, so the result lies in the vector and not in the status.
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
  // The head and 25 of the 40 body bytes arrive first. Nothing may be dispatched until the other
  // 15 are there, and Partial tells that a request is still under way.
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
  // The POST's body is the 8 bytes "l=hi&w=x"; the CR LF behind it is not counted and has to be
  // skipped for the last GET to be recognised. The cookies also change from request to request, so
  // a value left over from the one before would show.
  std::string stream =
      "GET /State.xsl?Page=2 HTTP/1.1\r\nCookie: ID=1; Rnd=2\r\n\r\n"
      "POST /Say.xsl HTTP/1.1\r\nCookie: cID=3\r\nContent-Length: 8\r\n\r\nl=hi&w=x\r\n"
      "GET / HTTP/1.1\r\n\r\n";
  auto whole = FeedPieces({stream});
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[1].body, "&l=hi&w=x&");
  EXPECT_EQ(whole[1].cookies, " cID=3;");
  // The cuts fall inside request lines, header names, the blank line that ends a head, the body
  // and the stray CR LF.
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
  // Without a length nothing tells whether more will come, so what has arrived behind the head is
  // taken as the body.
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
}

// What a reader makes of some bytes: the paths of the complete requests and its refusal.
struct Framing {
  std::vector<std::string> paths;
  Refusal refusal = Refusal::kNone;
  bool operator==(const Framing&) const = default;
  // GoogleTest finds this function by its name and argument type and uses it to print a Framing
  // when a comparison fails.
  friend void PrintTo(const Framing& f, std::ostream* os) {
    for (const auto& p : f.paths) *os << "/" << p << " ";
    *os << "refusal " << static_cast<int>(f.refusal);
  }
};

Framing FrameInTwoPieces(const std::string& bytes, size_t split, RequestLimits limits) {
  RequestReader reader(limits);
  std::vector<HttpRequest> out;
  // The second piece is fed only while the reader still asks for more; after a refusal or a
  // closing request there is nothing left for it to do. The refusal is read from the reader, so it
  // does not matter which piece caused it.
  if (reader.Feed(bytes.substr(0, split), out) == RequestReader::Status::kNeedMore) {
    reader.Feed(bytes.substr(split), out);
  }
  Framing framing;
  for (const auto& r : out) framing.paths.push_back(r.path);
  framing.refusal = reader.RefusalReason();
  return framing;
}

TEST(RequestReader, LimitsAndFramingGiveTheSameAnswerAtEverySplit) {
  // The small limits put the rows right at the edge: the head with 90 letters has 113 bytes and is
  // dropped, the one with 60 has 83 and passes. A body that is too long is refused on its
  // announced length, before a byte of it arrives, and Say.xsl has its own lower limit. A POST
  // without a length has no row, because its end depends on how the bytes arrive.
  RequestLimits limits;
  limits.max_head_bytes = 100;
  limits.max_body_bytes = 50;
  limits.max_say_body_bytes = 10;
  using enum Refusal;
  struct Case {
    std::string bytes;
    Framing framing;
  } cases[] = {
      {std::string(101, 'G'), {{}, kSilent}},  // a head that never ends
      {"GET / HTTP/1.1\r\nX: " + std::string(90, 'a') + "\r\n\r\n", {{}, kSilent}},
      {"GET / HTTP/1.1\r\nX: " + std::string(60, 'a') + "\r\n\r\n", {{""}, kNone}},
      {"POST /a HTTP/1.1\r\nContent-Length: 51\r\n\r\n", {{}, kTooLarge}},
      {"POST /a HTTP/1.1\r\nContent-Length: 50\r\n\r\n", {{}, kNone}},  // waits for its body
      {"POST /Say.xsl HTTP/1.1\r\nContent-Length: 11\r\n\r\n", {{}, kTooLarge}},
      {"POST /a HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", {{}, kTooLarge}},
      {"POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", {{}, kBadRequest}},
      {"POST /a HTTP/1.1\r\nContent-Length: x1\r\n\r\nx", {{}, kBadRequest}},
      {"POST /a HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", {{}, kBadRequest}},
      {"POST /a HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", {{"a"}, kNone}},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", {{}, kBadRequest}},
      {"GET /a HTTP/1.1\r\n\r\nHEAD / HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", {{"a"}, kNotImplemented}},
      {"OPTIONS * HTTP/1.1\r\n\r\n", {{}, kNotImplemented}},
      {"GET /a HTTP/1.1\r\nConnection: close\r\n\r\nGET /b HTTP/1.1\r\n\r\n", {{"a"}, kNone}},
      // A GET's body is read past, not taken for a request of its own.
      {"GET /a HTTP/1.1\r\nContent-Length: 6\r\n\r\nGET /bGET /c HTTP/1.1\r\n\r\n", {{"a", "c"}, kNone}},
      // A POST's length 0 is an empty body, whatever follows.
      {"POST /a HTTP/1.1\r\nContent-Length: 0\r\n\r\nGET /b HTTP/1.1\r\n\r\n", {{"a", "b"}, kNone}},
  };
  for (const auto& c : cases) {
    // Both ends are included, so an empty first piece and an empty second piece must change
    // nothing either.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      EXPECT_EQ(FrameInTwoPieces(c.bytes, split, limits), c.framing) << c.bytes << " split at " << split;
    }
  }
}

TEST(DecodeFormText, DecodesThenNeutralisesOnBothPaths) {
  // A quote becomes a backtick, < becomes [ and a backslash becomes a slash. This has to follow
  // the decoding, or %27 would turn into a quote after the replacement had run. One broken escape
  // leaves the whole text undecoded: "it's+100%" keeps its plus sign but still loses its quote.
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
  // The name must follow an &, so xPage is passed over and the second value is found.
  EXPECT_EQ(GetFormValue("&xPage=5&Page=6&", "Page"), "6");
  struct Case {
    const char* text;
    int value;
  } numbers[] = {{"2", 2}, {"-3", -3}, {"", 7}, {"x", 7}, {"%31", 7}, {"99999999999", 7}, {"2147483647", 2147483647}};
  // The fallback 7 stands in for empty text, letters, an undecoded escape and a number too large
  // for int; 2147483647 is the largest that passes.
  for (const auto& c : numbers) EXPECT_EQ(FormNumber(c.text, 7), c.value) << c.text;
}

// The rooms' ports belong to the site: a room page may send the player to a game page.
TEST(IsCrossSiteRequest, TheGamePortAndTheRoomsAreOneSite) {
  // The host names must be equal, and the Origin's port must be in this list or be the Host's own.
  // So 5053 is foreign although the name matches, and in the IPv6 rows the port is what follows
  // the closing bracket.
  const std::vector<int> ports = {5050, 5051, 5052};
  struct Case {
    const char* host;
    const char* origin;
    bool cross;
  } cases[] = {
      {"game.example:5050", "http://game.example:5051", false},
      {"game.example:5051", "http://game.example:5050", false},
      {"game.example:5050", "http://game.example:5053", true},
      {"game.example", "https://game.example", false},  // behind a proxy: the Host's own port
      {"game.example", "https://game.example:8443", true},
      {"[::1]:5050", "http://[::1]:5052", false},
      {"[::1]:5050", "http://[::2]:5050", true},
  };
  for (const auto& c : cases) {
    HttpRequest r;
    r.host = c.host;
    r.origin = c.origin;
    EXPECT_EQ(IsCrossSiteRequest(r, ports), c.cross) << c.host << " " << c.origin;
  }
}

// A proxy on other port numbers names its own port in Host: the site's pages are on its ports.
TEST(HostPort, ThePortTheHostHeaderNames) {
  struct Case {
    const char* host;
    std::optional<int> port;
  } cases[] = {{"game.example:5051", 5051}, {"[::1]:5050", 5050}, {"game.example", std::nullopt},
               {"[::1]", std::nullopt},     {"game.example:", std::nullopt}, {"game.example:x", std::nullopt}};
  for (const auto& c : cases) {
    HttpRequest r;
    r.host = c.host;
    EXPECT_EQ(HostPort(r), c.port) << c.host;
  }
}

}  // namespace
}  // namespace jade
