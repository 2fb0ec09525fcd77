#include "http/forwarded.h"

#include <gtest/gtest.h>

#include "http/request.h"
#include "http/response.h"

namespace jade {
namespace {

TEST(ForwardedTest, TrustedProxiesAreAddressesAndPrefixesOfEitherFamily) {
  struct Case {
    const char* list;
    const char* address;
    bool trusted;
  } cases[] = {
      {"", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {" 10.0.0.5 ; 127.0.0.1 ", "10.0.0.5", true},
      {"10.0.0.5,127.0.0.1", "127.0.0.1", true},
      {"10.1.2.*", "10.1.2.200", true},
      {"10.1.2.*", "10.1.3.1", false},
      {"10.1.2.*", "10.1.20.1", false},  // a prefix ends at its dot
      {"10.*", "10.200.1.1", true},
      {"10..*;10.1.2.300.*;a.b.c.*", "10.1.2.3", false},  // no prefixes at all
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"2001:DB8::0:1", "2001:db8::1", true},        // IPv6 compared in one form
      {"127.0.0.1", "::ffff:127.0.0.1", true},       // a mapped address is its IPv4 one
      {"10.1.2.*", "::ffff:10.1.2.3", true},
      {"not-an-address;127.0.0.1", "127.0.0.1", true},  // a bad entry is skipped, not the list
      {"127.0.0.1", "localhost", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyList::Parse(c.list).Trusts(c.address), c.trusted) << c.list << " / " << c.address;
  }
}

TEST(ForwardedTest, CanonicalAddressesDropPortsAndBrackets) {
  struct Case {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"1.2.3.4", "1.2.3.4"},   {" 1.2.3.4:5678 ", "1.2.3.4"}, {"[2001:db8::1]:443", "2001:db8::1"},
      {"2001:DB8::1", "2001:db8::1"}, {"::ffff:1.2.3.4", "1.2.3.4"}, {"unknown", ""},
      {"1.2.3", ""},            {"", ""},                     {"1.2.3.4, 5.6.7.8", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalAddress(c.text), c.canonical) << c.text;
}

TEST(ForwardedTest, TheClientIsTheRightMostForwardedAddressNotAProxy) {
  ProxyList proxies = ProxyList::Parse("127.0.0.1;10.0.0.*");
  struct Case {
    const char* peer;
    const char* forwarded_for;
    const char* proto;
    const char* client;
    bool secure;
  } cases[] = {
      {"127.0.0.1", "203.0.113.7", "https", "203.0.113.7", true},
      {"127.0.0.1", "198.51.100.1, 203.0.113.7", "http", "203.0.113.7", false},  // a client's own claim is left of it
      {"127.0.0.1", "203.0.113.7, 10.0.0.3", "HTTPS", "203.0.113.7", true},  // through a second proxy
      {"127.0.0.1", "10.0.0.4, 10.0.0.3", "", "10.0.0.4", false},            // all proxies: the left-most
      {"127.0.0.1", "", "https", "127.0.0.1", true},                         // none: the peer
      {"127.0.0.1", "garbage, 203.0.113.7", "", "203.0.113.7", false},
      {"127.0.0.1", "203.0.113.7, garbage", "", "127.0.0.1", false},  // what the proxy wrote is no address
      {"127.0.0.1", "[2001:db8::7]:5000", "https, http", "2001:db8::7", true},
      {"127.0.0.1", "203.0.113.7", "httpsx", "203.0.113.7", false},
      {"127.0.0.2", "203.0.113.7", "https", "127.0.0.2", false},  // an untrusted peer's headers are ignored
      {"192.0.2.9", "10.0.0.3", "https", "192.0.2.9", false},
  };
  for (const Case& c : cases) {
    RequestOrigin origin = ResolveOrigin(proxies, c.peer, c.forwarded_for, c.proto);
    EXPECT_EQ(origin.client_address, c.client) << c.peer << " / " << c.forwarded_for;
    EXPECT_EQ(origin.secure, c.secure) << c.peer << " / " << c.forwarded_for << " / " << c.proto;
  }
  EXPECT_EQ(ResolveOrigin(ProxyList::Parse(""), "127.0.0.1", "203.0.113.7", "https").client_address, "127.0.0.1");
}

TEST(ForwardedTest, TheReaderKeepsEveryForwardedForHeaderInOrder) {
  RequestHead head = ParseRequestHead(
      "GET /a HTTP/1.1\r\nX-Forwarded-For: 1.1.1.1\r\nHost: h\r\nx-forwarded-for: 2.2.2.2, 3.3.3.3\r\n"
      "X-Forwarded-Proto: https\r\n\r\n");
  EXPECT_EQ(head.request.forwarded_for, "1.1.1.1, 2.2.2.2, 3.3.3.3");
  EXPECT_EQ(head.request.forwarded_proto, "https");
  RequestHead plain = ParseRequestHead("GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(plain.request.forwarded_for, "");
  EXPECT_EQ(plain.request.forwarded_proto, "");
}

TEST(ForwardedTest, EveryCookieOfASecureAnswerIsSecureAndNoOtherHeaderChanges) {
  std::string headers = SetCookie("ID", "1", true) + "\r\nContent-Security-Policy: x" + SetCookie("Rnd", "2");
  std::string secure = FramePage("b", headers, true);
  EXPECT_NE(secure.find("\r\nSet-Cookie: ID=1; path=/; SameSite=Lax; HttpOnly; Secure\r\n"), std::string::npos);
  EXPECT_NE(secure.find("\r\nContent-Security-Policy: x\r\n"), std::string::npos);
  EXPECT_NE(secure.find("\r\nSet-Cookie: Rnd=2; path=/; SameSite=Lax; Secure\r\n"), std::string::npos);
  std::string plain = FramePage("b", headers, false);
  EXPECT_EQ(plain.find("Secure"), std::string::npos);
  EXPECT_EQ(FramePage("", SetCookie("A", ""), true), FramePage("", "\r\nSet-Cookie: A=; path=/; SameSite=Lax; Secure"));
}

}  // namespace
}  // namespace jade
