#include "http/response.h"

#include <array>

#include "host/settings.h"
#include "http/page_frame.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace jade {

namespace {

const std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

const std::string kHttpHeaderPrefix =
    "HTTP/1.1 200 OK\r\n"
    "Server: JADE Server/1.2\r\n"
    "Accept-Ranges: bytes\r\n"
    "Content-Type: text/html\r\n"
    "Content-Length: ";

std::string FramePage(std::string_view body, std::string_view extra_headers) {
  if (body.empty()) return "";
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

void SendPage(Connection& connection, std::string_view body, std::string_view extra_headers) {
  if (body.empty()) return;
  connection.Send(FramePage(body, extra_headers));
}

void SendErrorAnswer(Connection& connection, const Settings& settings) {
  connection.Send(BuildMessagePage(settings, "L", "错误", "程序内部出错！"));
  connection.CloseAfterSending();
}

std::string FormatHttpDate(int64_t unix_seconds) {
  CivilTime t = Clock::UtcTime(unix_seconds);
  return std::string(kDayNames[t.weekday]) + ", " + TwoDigits(t.day) + " " + kMonthNames[t.month - 1] + " " +
         std::to_string(t.year) + " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) +
         " GMT";
}

bool IsSafeStaticPath(std::string_view path) {
  return path.find("..") == std::string_view::npos && path.find('\\') == std::string_view::npos &&
         path.find('\0') == std::string_view::npos && (path.empty() || path.front() != '/');
}

std::optional<std::string> StaticFileAnswer(const Settings& settings, std::string path,
                                            const std::string& modified_since) {
  if (path.empty()) path = "index.htm";
  std::string file_name = settings.WWWDir + path;
  auto modified = IsSafeStaticPath(path) ? LastWriteTime(file_name) : std::nullopt;
  if (!modified) return FramePage(BuildMessagePage(settings, "L", "错误", "你要访问的文件" + path + "不存在。"), "");
  std::string date = FormatHttpDate(*modified);
  if (modified_since == date) {
    return "HTTP/1.1 304 Not Modified\r\nServer: JADE Server/1.2\r\nContent-Length: 0\r\n\r\n";
  }
  auto content = ReadWholeFile(file_name);
  if (!content) return std::nullopt;  // a directory, or no right to read it
  bool html = path.find(".htm") != std::string::npos;
  return "HTTP/1.1 200 OK\r\nServer: JADE Server/1.2\r\nLast-Modified: " + date +
         "\r\nAccept-Ranges: bytes\r\nContent-Type: " + (html ? "text/html" : "*/*") +
         "\r\nContent-Length: " + std::to_string(content->size()) + "\r\n\r\n" + *content;
}

void ServeStaticFile(Connection& connection, const Settings& settings, const std::string& path,
                     const std::string& modified_since) {
  auto answer = StaticFileAnswer(settings, path, modified_since);
  if (answer) {
    connection.Send(std::move(*answer));
  } else {
    SendErrorAnswer(connection, settings);
  }
}

}  // namespace jade
