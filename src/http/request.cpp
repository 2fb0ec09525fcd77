#include "http/request.h"

#include "platform/encoding.h"
#include "platform/ini_file.h"

namespace jade {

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

std::optional<HttpRequest> ParseRequestHead(std::string_view head, long long* content_length) {
  HttpRequest request;
  size_t path_start;
  if (head.substr(0, 3) == "GET") {
    request.method = HttpMethod::kGet;
    path_start = 5;
  } else if (head.substr(0, 4) == "POST") {
    request.method = HttpMethod::kPost;
    path_start = 6;
  } else {
    return std::nullopt;
  }
  size_t line_end = head.find(kCrLf);
  std::string_view first_line = head.substr(0, line_end);
  std::string_view headers = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end);

  if (headers.find("Cookie:") != std::string_view::npos) {
    request.cookies = HeaderValue(headers, "Cookie:", std::string_view::npos) + ";";
  }
  *content_length = 0;
  if (request.method == HttpMethod::kGet) {
    request.modified_since = HeaderValue(headers, "If-Modified-Since: ", 33);
  } else {
    auto length = ParseInt32(HeaderValue(headers, "Content-Length: ", 10));
    *content_length = length && *length > 0 ? *length : 0;
  }

  // The request line is cut before " HTTP"; without it the request has no path.
  size_t q = first_line.find(" HTTP");
  std::string_view line = q == std::string_view::npos ? std::string_view() : first_line.substr(0, q);
  size_t s = line.find('?');
  if (s == std::string_view::npos) s = line.size();
  if (line.size() > path_start && s > path_start) request.path = std::string(line.substr(path_start, s - path_start));
  std::string query = s < line.size() ? std::string(line.substr(s + 1)) : "";
  request.params = request.method == HttpMethod::kGet ? "&" + query + "&" : query;
  return request;
}

RequestReader::Status RequestReader::Feed(std::string_view bytes, std::vector<HttpRequest>& out) {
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
      if (buffer_.size() > limits_.max_head_bytes) return Status::kBad;
      break;
    }
    if (head_end + kHeadEnd.size() > limits_.max_head_bytes) return Status::kBad;
    long long content_length = 0;
    auto request = ParseRequestHead(std::string_view(buffer_).substr(0, head_end + kHeadEnd.size()), &content_length);
    size_t body_start = head_end + kHeadEnd.size();
    if (!request) {  // neither GET nor POST: ignored
      buffer_.erase(0, body_start);
      continue;
    }
    if (request->method == HttpMethod::kGet) {
      buffer_.erase(0, body_start);
      out.push_back(std::move(*request));
      continue;
    }
    // A POST without Content-Length is complete with what has arrived.
    size_t available = buffer_.size() - body_start;
    size_t length = content_length > 0 ? static_cast<size_t>(content_length) : available;
    size_t limit = request->path == "Say.xsl" ? limits_.max_say_body_bytes : limits_.max_body_bytes;
    if (length > limit) return Status::kBad;
    if (available < length) break;
    std::string body = buffer_.substr(body_start, length);
    buffer_.erase(0, body_start + length);
    size_t crlf = body.find(kCrLf);
    if (crlf != std::string::npos) body.erase(crlf, 2);
    request->body = "&" + body + "&";
    out.push_back(std::move(*request));
  }
  return Status::kNeedMore;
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

std::string DecodeFormText(std::string_view text) {
  std::string decoded = UrlDecode(text).value_or(std::string(text));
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
