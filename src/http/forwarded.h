// Requests that reach us through a proxy (a TLS terminator or a load balancer): which peers
// are trusted proxies (TrustedProxies), and the client and scheme a request through them
// comes from, read from X-Forwarded-For and X-Forwarded-Proto. From any other peer those
// headers are whatever the client chose to write, so they are never read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jade {

// The entries of a list separated by any of separators ("a; b,c"), trimmed, empty ones left out.
std::vector<std::string_view> ListEntries(std::string_view list, std::string_view separators);

// The address in the one form every comparison uses: IPv4 dotted ("::ffff:1.2.3.4" gives
// "1.2.3.4"), IPv6 as inet_ntop writes it; brackets and a port ("[::1]:80", "1.2.3.4:80")
// are dropped. "" when the text is no address.
std::string CanonicalAddress(std::string_view text);

// The trusted proxies: entries ";"- or ","-separated, each an IPv4 or IPv6 address or an
// IPv4 prefix written a.b.c.* (also a.b.* and a.*); anything else is skipped.
class ProxyList {
 public:
  static ProxyList Parse(std::string_view text);
  bool Empty() const { return addresses_.empty() && prefixes_.empty(); }
  bool Trusts(std::string_view address) const;

 private:
  std::vector<std::string> addresses_;  // canonical
  std::vector<std::string> prefixes_;   // "a.b.c."
};

// Whom a request is from. peer is the connection's own address; forwarded_for holds every
// X-Forwarded-For value of the request joined with commas, in order.
struct RequestOrigin {
  std::string client_address;
  bool secure = false;  // a trusted proxy says the client spoke HTTPS to it
  bool via_proxy = false;
};

// From a trusted proxy the client is the right-most forwarded address that is no trusted
// proxy itself (the left-most when all are; the peer when there is none, or when the
// right-most untrusted entry is no address at all), and the request is secure when
// X-Forwarded-Proto (its first entry) is "https". From any other peer: the peer, not secure.
RequestOrigin ResolveOrigin(const ProxyList& proxies, const std::string& peer, std::string_view forwarded_for,
                            std::string_view forwarded_proto);

}  // namespace jade
