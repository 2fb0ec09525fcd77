#include "http/request.h"

#include <algorithm>
#include <cctype>

#include "platform/encoding.h"
#include "platform/ini_file.h"

namespace jade {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The text after the first occurrence of marker up to the line end; "" when the line end
// is not within max_bytes (or nothing when the marker is absent).
std::string HeaderValue(std::string_view head, std::string_view marker, size_t max_bytes) {
  size_t pos = head.find(marker);
  if (pos == std::string_view::npos) return "";
  std::string_view rest = head.substr(pos + marker.size(), max_bytes);
  size_t end = rest.find(kCrLf);
  return end == std::string_view::npos ? "" : std::string(rest.substr(0, end));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct MethodRow {
  std::string_view name;
  HttpMethod method;
};
const MethodRow kMethods[] = {{"GET", HttpMethod::kGet}, {"POST", HttpMethod::kPost}};

const MethodRow* FindMethod(std::string_view head) {
  for (const MethodRow& row : kMethods) {
    if (head.starts_with(row.name) && head.substr(row.name.size(), 1) == " ") return &row;
  }
  return nullptr;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits only; more than fit in 18 are no length at all.
std::optional<uint64_t> ParseLength(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (EqualsIgnoringCase(TrimBlanks(list.substr(0, comma)), token)) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

// The headers that decide where a request ends. A reader of ours and a proxy in front
// of it must never disagree about that, so anything either could read otherwise is
// refused. False: refused.
using FramingRule = bool (*)(std::string_view value, RequestHead& head);
struct FramingHeader {
  std::string_view name;
  FramingRule read;
};
const FramingHeader kFramingHeaders[] = {
    {"Transfer-Encoding", [](std::string_view, RequestHead&) { return false; }},
    {"Content-Length",
     [](std::string_view value, RequestHead& head) {
       auto length = ParseLength(value);
       if (!length || (head.content_length && *head.content_length != *length)) return false;
       head.content_length = length;
       return true;
     }},
    {"Connection",
     [](std::string_view value, RequestHead& head) {
       head.request.close_connection = head.request.close_connection || HasToken(value, "close");
       return true;
     }},
};

bool ReadFramingHeaders(std::string_view headers, RequestHead& head) {
  for (size_t pos = 0; pos < headers.size();) {
    size_t end = headers.find(kCrLf, pos);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    pos = end + kCrLf.size();
    if (line.empty()) continue;
    // A folded line (one that starts with a blank) or one without a colon is read as part of
    // the line before, or dropped, depending on the reader.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') return false;
    std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    for (const FramingHeader& rule : kFramingHeaders) {
      if (EqualsIgnoringCase(name, rule.name) && !rule.read(TrimBlanks(line.substr(colon + 1)), head)) return false;
    }
  }
  return true;
}

// The values of the header lines of that name (any case), trimmed: the first one, or with
// join every one joined with ", " in order; "" when absent.
std::string NamedHeader(std::string_view headers, std::string_view wanted, bool join = false) {
  std::string joined;
  for (size_t pos = 0; pos < headers.size();) {
    size_t end = headers.find(kCrLf, pos);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    pos = end + kCrLf.size();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringCase(line.substr(0, colon), wanted)) continue;
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (!join) return std::string(value);
    joined += (joined.empty() ? "" : ", ") + std::string(value);
  }
  return joined;
}

// A POST body as pages read it: "&" + body + "&", its first CR LF dropped.
std::string FormBody(std::string body) {
  size_t crlf = body.find(kCrLf);
  if (crlf != std::string::npos) body.erase(crlf, 2);
  return "&" + body + "&";
}

std::optional<std::string> UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

RequestHead ParseRequestHead(std::string_view head) {
  RequestHead result;
  HttpRequest& request = result.request;
  const MethodRow* method = FindMethod(head);
  if (!method) {
    result.refusal = Refusal::kNotImplemented;
    return result;
  }
  request.method = method->method;
  size_t line_end = head.find(kCrLf);
  std::string_view first_line = head.substr(0, line_end);
  std::string_view headers = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end);
  if (!ReadFramingHeaders(headers, result)) {
    result.refusal = Refusal::kBadRequest;
    return result;
  }

  if (headers.find("Cookie:") != std::string_view::npos) {
    request.cookies = HeaderValue(headers, "Cookie:", std::string_view::npos) + ";";
  }
  if (request.method == HttpMethod::kGet) request.modified_since = HeaderValue(headers, "If-Modified-Since: ", 33);
  request.host = NamedHeader(headers, "Host");
  request.origin = NamedHeader(headers, "Origin");
  request.referer = NamedHeader(headers, "Referer");
  request.fetch_site = NamedHeader(headers, "Sec-Fetch-Site");
  request.forwarded_for = NamedHeader(headers, "X-Forwarded-For", true);
  request.forwarded_proto = NamedHeader(headers, "X-Forwarded-Proto");

  // The request line is cut before " HTTP"; without it the request has no path.
  size_t q = first_line.find(" HTTP");
  std::string_view line = q == std::string_view::npos ? std::string_view() : first_line.substr(0, q);
  size_t s = line.find('?');
  if (s == std::string_view::npos) s = line.size();
  size_t path_start = method->name.size() + 2;  // after the method's blank and the "/"
  if (line.size() > path_start && s > path_start) request.path = std::string(line.substr(path_start, s - path_start));
  std::string query = s < line.size() ? std::string(line.substr(s + 1)) : "";
  request.params = request.method == HttpMethod::kGet ? "&" + query + "&" : query;
  return result;
}

RequestReader::Status RequestReader::Refuse(Refusal refusal) {
  refusal_ = refusal;
  finished_ = true;
  buffer_.clear();
  return Status::kBad;
}

RequestReader::Status RequestReader::Feed(std::string_view bytes, std::vector<HttpRequest>& out) {
  if (finished_) return refusal_ == Refusal::kNone ? Status::kNeedMore : Status::kBad;
  buffer_.append(bytes);
  while (!buffer_.empty()) {
    // Line ends between requests (some browsers end a POST body with one) are skipped.
    size_t start = buffer_.find_first_not_of("\r\n");
    if (start == std::string::npos) {
      buffer_.clear();
      break;
    }
    if (start > 0) buffer_.erase(0, start);
    size_t head_end = buffer_.find(kHeadEnd);
    if (head_end == std::string::npos) {
      if (buffer_.size() > limits_.max_head_bytes) return Refuse(Refusal::kSilent);
      break;
    }
    size_t body_start = head_end + kHeadEnd.size();
    if (body_start > limits_.max_head_bytes) return Refuse(Refusal::kSilent);
    RequestHead head = ParseRequestHead(std::string_view(buffer_).substr(0, body_start));
    if (head.refusal != Refusal::kNone) return Refuse(head.refusal);
    HttpRequest& request = head.request;
    bool post = request.method == HttpMethod::kPost;
    // A POST without Content-Length is complete with what has arrived; a GET's body is
    // read past, never taken for the next request.
    size_t available = buffer_.size() - body_start;
    uint64_t length = head.content_length.value_or(post ? available : 0);
    size_t limit = request.path == "Say.xsl" ? limits_.max_say_body_bytes : limits_.max_body_bytes;
    if (length > limit) return Refuse(Refusal::kTooLarge);
    if (available < length) break;
    if (post) request.body = FormBody(buffer_.substr(body_start, static_cast<size_t>(length)));
    buffer_.erase(0, body_start + static_cast<size_t>(length));
    finished_ = request.close_connection;
    out.push_back(std::move(request));
    if (finished_) {
      buffer_.clear();
      break;
    }
  }
  // Between requests a connection holds no buffer (a stream never reads another request).
  if (buffer_.empty()) std::string().swap(buffer_);
  return Status::kNeedMore;
}

Authority SplitAuthority(std::string_view text) {
  size_t host_end = text.starts_with("[") ? text.find(']') : text.rfind(':');
  if (host_end == std::string_view::npos) host_end = text.size();
  else if (text.starts_with("[")) ++host_end;
  Authority a;
  for (char c : text.substr(0, host_end)) a.host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host_end < text.size() && text[host_end] == ':') a.port = std::string(text.substr(host_end + 1));
  return a;
}

namespace {

// The authority of an absolute URL ("http://a:1/x" gives a, 1); nullopt for anything else
// ("null", a relative or opaque reference).
std::optional<Authority> UrlAuthority(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.empty()) return std::nullopt;
  return SplitAuthority(rest);
}

}  // namespace

bool IsCrossSiteRequest(const HttpRequest& r, const std::vector<int>& own_ports) {
  if (EqualsIgnoringCase(r.fetch_site, "cross-site")) return true;
  const std::string& from = r.origin.empty() ? r.referer : r.origin;
  if (from.empty()) return false;
  std::optional<Authority> source = UrlAuthority(from);
  if (!source) return true;
  Authority own = SplitAuthority(r.host);
  if (source->host != own.host) return true;
  if (source->port == own.port) return false;
  std::optional<int> port = ParseInt32(source->port);
  return !port || std::find(own_ports.begin(), own_ports.end(), *port) == own_ports.end();
}

std::string GetFormValue(std::string_view params, std::string_view name) {
  std::string needle = "&" + std::string(name) + "=";
  size_t pos = params.find(needle);
  if (pos == std::string_view::npos) return "";
  size_t start = pos + needle.size();
  size_t end = params.find('&', start);
  return std::string(params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string GetCookieValue(std::string_view cookies, std::string_view name) {
  std::string needle = " " + std::string(name) + "=";
  size_t pos = cookies.find(needle);
  if (pos == std::string_view::npos) return "";
  size_t start = pos + needle.size();
  size_t end = cookies.find(';', start);
  return std::string(cookies.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string DecodeFormValue(std::string_view text) { return UrlDecode(text).value_or(std::string(text)); }

std::string DecodeFormText(std::string_view text) {
  std::string decoded = DecodeFormValue(text);
  std::string out;
  out.reserve(decoded.size());
  for (size_t i = 0; i < decoded.size();) {
    size_t n = WireCharLength(decoded, i);
    if (n > 1) {
      out.append(decoded, i, n);
    } else {
      char c = decoded[i];
      out += c == '\'' ? '`' : c == '\\' ? '/' : c == '<' ? '[' : c;
    }
    i += n;
  }
  return out;
}

int FormNumber(std::string_view text, int default_value) {
  return ParseInt32(std::string(text)).value_or(default_value);
}

}  // namespace jade
