#include "http/response.h"

#include <sys/stat.h>

#include <array>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/files.h"

namespace jade {

namespace {

const std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

struct StatusRow {
  int status;
  const char* line;
};
const StatusRow kStatusLines[] = {
    {200, "HTTP/1.1 200 OK\r\n"},
    {304, "HTTP/1.1 304 Not Modified\r\n"},
    {400, "HTTP/1.1 400 Bad Request\r\n"},
    {404, "HTTP/1.1 404 Not Found\r\n"},
    {413, "HTTP/1.1 413 Content Too Large\r\n"},
    {421, "HTTP/1.1 421 Misdirected Request\r\n"},
    {500, "HTTP/1.1 500 Internal Server Error\r\n"},
    {501, "HTTP/1.1 501 Not Implemented\r\n"},
    {503, "HTTP/1.1 503 Service Unavailable\r\n"},
};

std::string AnswerClosing(int status, std::string_view body) {
  return ResponseHead(status) + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

}  // namespace

std::string ResponseHead(int status) {
  const char* line = kStatusLines[0].line;
  for (const StatusRow& row : kStatusLines) {
    if (row.status == status) line = row.line;
  }
  return std::string(line) + "Server: JADE Server/1.2\r\n";
}

// Ends inside the Content-Length line, so digits must come next and further headers must begin
// with their own CR LF, as those of SetCookie do. It is built at program start, so globals of
// other source files must not read it in their initializers.
const std::string kHttpHeaderPrefix = ResponseHead(200) + "Accept-Ranges: bytes\r\nContent-Type: text/html\r\nContent-Length: ";

std::string SetCookie(std::string_view name, std::string_view value, bool http_only) {
  std::string clean;
  for (char c : value) {
    if (c != '\r' && c != '\n') clean += c;
  }
  return "\r\nSet-Cookie: " + std::string(name) + "=" + clean + "; path=/; SameSite=Lax" + (http_only ? "; HttpOnly" : "");
}

namespace {

// The header lines ("\r\n" + line each) with "; Secure" at the end of every Set-Cookie line.
std::string WithSecureCookies(std::string_view headers) {
  constexpr std::string_view kLineStart = "\r\nSet-Cookie:";
  std::string out;
  for (size_t pos = 0; pos < headers.size();) {
    size_t next = headers.find("\r\n", pos + 2);
    if (next == std::string_view::npos) next = headers.size();
    std::string_view line = headers.substr(pos, next - pos);
    out += line;
    if (line.starts_with(kLineStart)) out += "; Secure";
    pos = next;
  }
  return out;
}

}  // namespace

std::string FramePage(std::string_view body, std::string_view headers, bool secure) {
  std::string secured;
  if (secure) secured = WithSecureCookies(headers);
  std::string_view extra_headers = secure ? std::string_view(secured) : headers;
  if (body.empty()) return kHttpHeaderPrefix + "0" + std::string(extra_headers) + "\r\n\r\n";
  std::string answer;
  answer.reserve(kHttpHeaderPrefix.size() + 16 + extra_headers.size() + body.size() + 8);
  answer += kHttpHeaderPrefix;
  answer += std::to_string(body.size());
  answer += extra_headers;
  answer += "\r\n\r\n";
  answer += body;
  answer += "\r\n\r\n";  // sent, though not counted in the length
  return answer;
}

void SendPage(Connection& connection, std::string_view body, std::string_view extra_headers, bool secure) {
  connection.Send(FramePage(body, extra_headers, secure));
}

void SendErrorAnswer(Connection& connection, std::string_view page) {
  connection.Send(AnswerClosing(500, page));
  connection.CloseAfterSending();
}

std::string RefusalAnswer(int status) { return AnswerClosing(status, ""); }

std::string PlainAnswer(int status, std::string_view content_type, std::string_view body) {
  return ResponseHead(status) + "Content-Type: " + std::string(content_type) +
         "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

// Second 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". These 29 bytes are compared as text with
// If-Modified-Since, which ParseRequestHead drops when it is longer than 31 bytes, so a longer
// format would end the 304 answers.
std::string FormatHttpDate(int64_t unix_seconds) {
  CivilTime t = Clock::UtcTime(unix_seconds);
  return std::string(kDayNames[t.weekday]) + ", " + TwoDigits(t.day) + " " + kMonthNames[t.month - 1] + " " +
         std::to_string(t.year) + " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) +
         " GMT";
}

// The name is tested as text, so "a..b.htm" is refused too. A NUL would end the C string given to
// stat early, and another name than the tested one would be looked up.
bool IsSafeStaticPath(std::string_view path) {
  return path.find("..") == std::string_view::npos && path.find('\\') == std::string_view::npos &&
         path.find('\0') == std::string_view::npos && (path.empty() || path.front() != '/');
}

namespace {

// Files of the web directory as last read, while their identity, size and time stay.
class StaticFileCache {
 public:
  struct Entry {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
    std::string date;  // Last-Modified
    SharedBytes content;
  };

  // The file as it is now; nullptr when it cannot be read.
  const Entry* Get(const std::string& file_name, const struct stat& st) {
    // The pointer handed back aims into entries_ or scratch_ and may be stale after the next call,
    // so use it at once.
    auto it = entries_.find(file_name);
    if (it != entries_.end() && Same(it->second, st)) return &it->second;
    auto content = ReadWholeFile(file_name);
    if (!content) return nullptr;
    // The identity comes from the stat made before the read; a file changed in between then
    // differs at its next request and is read again.
    Entry entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, FormatHttpDate(st.st_mtim.tv_sec),
                std::make_shared<const std::string>(std::move(*content))};
    if (entry.content->size() > kMaxFileBytes) {
      scratch_ = std::move(entry);
      return &scratch_;
    }
    // The old copy leaves the total first, so it is not counted twice: with 62 MiB held, replacing
    // 3 MiB by 4 MiB gives 63 and stays under the limit of 64.
    if (it != entries_.end()) {
      total_bytes_ -= it->second.content->size();
      entries_.erase(it);
    }
    if (total_bytes_ + entry.content->size() > kMaxTotalBytes) {  // rare: start afresh rather than track age
      entries_.clear();
      total_bytes_ = 0;
    }
    total_bytes_ += entry.content->size();
    return &(entries_[file_name] = std::move(entry));
  }

 private:
  static bool Same(const Entry& e, const struct stat& st) {
    return e.device == st.st_dev && e.inode == st.st_ino && e.size == st.st_size &&
           e.modified.tv_sec == st.st_mtim.tv_sec && e.modified.tv_nsec == st.st_mtim.tv_nsec;
  }
  static constexpr size_t kMaxFileBytes = 4u << 20;
  static constexpr size_t kMaxTotalBytes = 64u << 20;
  std::unordered_map<std::string, Entry> entries_;
  size_t total_bytes_ = 0;
  Entry scratch_;  // a file too large to keep
};

// Scripts and style sheets say what they are (a browser that is told not to guess
// refuses them otherwise); everything else but a page goes out as "*/*".
const char* StaticContentType(std::string_view path) {
  if (path.find(".htm") != std::string_view::npos) return "text/html";
  if (path.ends_with(".js")) return "application/javascript";
  if (path.ends_with(".css")) return "text/css";
  return "*/*";
}

StaticFileCache& Cache() {
  static StaticFileCache cache;  // the loop is one thread
  return cache;
}

}  // namespace

std::optional<StaticAnswer> StaticFileAnswer(const std::string& www_dir, std::string path,
                                             const std::string& modified_since) {
  if (path.empty()) path = "index.htm";
  std::string file_name = www_dir + path;
  struct stat st;
  if (!IsSafeStaticPath(path) || ::stat(file_name.c_str(), &st) != 0) return StaticAnswer{"", nullptr, true};
  if (!S_ISREG(st.st_mode)) return std::nullopt;  // a directory, or worse: the error answer
  if (!modified_since.empty() && modified_since == FormatHttpDate(st.st_mtim.tv_sec)) {
    return StaticAnswer{ResponseHead(304) + "Content-Length: 0\r\n\r\n", nullptr};
  }
  const auto* file = Cache().Get(file_name, st);
  if (!file) return std::nullopt;  // no right to read it
  return StaticAnswer{ResponseHead(200) + "Last-Modified: " + file->date +
                          "\r\nAccept-Ranges: bytes\r\nContent-Type: " + StaticContentType(path) +
                          "\r\nContent-Length: " + std::to_string(file->content->size()) + "\r\n\r\n",
                      file->content};
}

}  // namespace jade
