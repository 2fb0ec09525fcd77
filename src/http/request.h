// Reading requests: the framing of GET and POST requests out of the bytes that arrive on
// a connection, and the helpers with which pages read their inputs (GetFormValue,
// GetCookieValue, DecodeFormText, FormNumber). Shared by every service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jade {

enum class HttpMethod { kGet, kPost };

// One complete request (the request state of a connection once a request is whole).
struct HttpRequest {
  HttpMethod method = HttpMethod::kGet;
  std::string path;            // without the leading "/", not decoded
  std::string params;          // "&" + query + "&" (GET) or the query text (POST)
  std::string cookies;         // " a=1; b=2;" : the header value with its leading blank, ";" appended
  std::string modified_since;  // If-Modified-Since date text, or ""
  std::string body;            // POST: "&" + body + "&"
  // The client's address: the connection's peer, or for a request through a trusted proxy
  // the client it forwards for (HttpService resolves it before any handler runs).
  std::string peer_address;
  bool secure = false;     // a trusted proxy says the client spoke HTTPS to it
  bool via_proxy = false;  // the connection's peer is a trusted proxy
  uint16_t local_port = 0;  // the port the connection came in on
  // X-Forwarded-For (every such header joined with commas, in order) and X-Forwarded-Proto,
  // as sent; read only when the peer is a trusted proxy.
  std::string forwarded_for, forwarded_proto;
  // Those headers' values, or "": where the request says it comes from.
  std::string host, origin, referer, fetch_site;  // fetch_site: Sec-Fetch-Site
  bool close_connection = false;  // "Connection: close": answered, then the connection closes
  int64_t received_us = 0;        // when the service first dispatched it (the service's clock)
  // Where a page reads its form values: the parameter text of a GET, the body of a POST.
  const std::string& Form() const { return method == HttpMethod::kPost ? body : params; }
};

// Why a request is refused; the connection is closed after the answer.
enum class Refusal {
  kNone = 0,              // not refused
  kSilent = 1,            // closed without an answer: a head over its limit
  kBadRequest = 400,      // framing that two readers could take differently
  kTooLarge = 413,        // a body over its limit
  kNotImplemented = 501,  // a method other than GET and POST
};

// A parsed request head: the request, the body length it declares, or its refusal.
struct RequestHead {
  HttpRequest request;
  std::optional<uint64_t> content_length;  // absent without a Content-Length header
  Refusal refusal = Refusal::kNone;
};

// Parses a request head (request line and header lines up to and including the blank
// line) the way every service reads it. Refused: a method other than GET and POST, any
// Transfer-Encoding, a Content-Length that is not one whole number or is given twice
// with different values, whitespace inside a header name, a folded header line (one that
// starts with a blank) and a header line without a colon.
RequestHead ParseRequestHead(std::string_view head);

struct RequestLimits {
  size_t max_head_bytes = 8 * 1024;
  size_t max_body_bytes = 64 * 1024;
  size_t max_say_body_bytes = 4 * 1024;  // the rooms' Say.xsl: one chat line
};

// Frames requests out of the bytes of one connection: "need more", complete requests,
// or "bad" when a request is refused (the connection then gets the answer of RefusalReason()
// and is closed). After a request that asked to close, nothing more is read.
class RequestReader {
 public:
  enum class Status { kNeedMore, kBad };
  explicit RequestReader(RequestLimits limits = {}) : limits_(limits) {}
  // Appends bytes; every request completed by them is appended to out.
  Status Feed(std::string_view bytes, std::vector<HttpRequest>& out);
  // A request has begun but is not complete yet.
  bool Partial() const { return !buffer_.empty(); }
  // Why Feed said "bad".
  Refusal RefusalReason() const { return refusal_; }

 private:
  Status Refuse(Refusal refusal);
  RequestLimits limits_;
  std::string buffer_;
  Refusal refusal_ = Refusal::kNone;
  bool finished_ = false;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The host (lower case) and the port text ("" when none is given) of a Host header value
// ("a:5050", "[::1]:5051") or of an absolute URL's authority.
struct Authority {
  std::string host, port;
  bool operator==(const Authority&) const = default;
};
Authority SplitAuthority(std::string_view text);

// Whether the request says it comes from another site: Sec-Fetch-Site "cross-site", or an
// Origin (else a Referer) that names another host than the Host header, or a port that is
// neither the Host header's nor one of own_ports (a site's pages may come from several of
// its ports). A request with none of these headers does not (old clients).
bool IsCrossSiteRequest(const HttpRequest& request, const std::vector<int>& own_ports);

// The bytes after the first "&" + name + "=" up to the next "&"; "" when absent.
std::string GetFormValue(std::string_view params, std::string_view name);
// The bytes after the first " " + name + "=" up to the next ";"; "" when absent.
std::string GetCookieValue(std::string_view cookies, std::string_view name);
// Form decoding only: "+" and %XX; undecoded when a "%" lacks two hex digits.
std::string DecodeFormValue(std::string_view text);
// Form decoding ("+" and %XX; undecoded when a "%" lacks two hex digits), then quote to
// backquote, backslash to "/" and "<" to "[", stepping over double-byte characters.
std::string DecodeFormText(std::string_view text);
// A whole decimal number within 32 bits, else the default.
int FormNumber(std::string_view text, int default_value = 0);

}  // namespace jade
