// Writing answers: a dynamic page framed with HttpHeaderPrefix and its length, static
// files from the web directory with Last-Modified and the 304 answer, the missing-file
// page, the error answer and the short answers to refused requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tcp_service.h"

namespace jade {

// The status line and the Server header that every answer starts with (200, 304, 400,
// 413, 421, 500, 501 or 503); the other headers follow.
std::string ResponseHead(int status);

// "HTTP/1.1 200 OK" ... "Content-Length: "; the body's decimal length follows it.
extern const std::string kHttpHeaderPrefix;

// A header line that sets a cookie for the whole site ("\r\nSet-Cookie: ..."), SameSite=Lax;
// CR and LF are dropped so that no value can start another header.
std::string SetCookie(std::string_view name, std::string_view value, bool http_only = false);

// The bytes of a page answer; an empty body is an empty answer (Content-Length: 0), so
// that the browser is not left waiting. For a secure request (HTTPS at a trusted proxy)
// every cookie of extra_headers is marked Secure.
std::string FramePage(std::string_view body, std::string_view extra_headers, bool secure = false);
void SendPage(Connection& connection, std::string_view body, std::string_view extra_headers = {}, bool secure = false);

// The page as a 500 answer, then the connection is closed.
void SendErrorAnswer(Connection& connection, std::string_view page);

// The short answer to a refused request (400, 413, 421 or 501), ending with "Connection: close".
std::string RefusalAnswer(int status);

// A whole answer for machines (not a page of the site): exactly the body, of this type.
std::string PlainAnswer(int status, std::string_view content_type, std::string_view body);

// "Www, DD Mmm YYYY HH:MM:SS GMT" of a time in seconds since 1970.
std::string FormatHttpDate(int64_t unix_seconds);

// True for a page name that stays inside the web directory: no "..", no backslash, no
// NUL and no leading "/".
bool IsSafeStaticPath(std::string_view path);

// The answer to a GET for a file of the web directory www_dir (ending in "/"): index.htm
// for "", 304 when modified_since matches; missing when there is no such file (or the path
// leaves the directory); nullopt when the file exists but cannot be read. A page (".htm"
// anywhere in the path) goes out as text/html, a script (".js") as application/javascript, a
// style sheet (".css") as text/css, anything else as "*/*". Files are kept in
// memory while their size and modification time stay the same.
struct StaticAnswer {
  std::string head;  // the status line and headers (the whole answer when there is no body)
  SharedBytes body;  // the file's bytes, shared with the cache
  bool missing = false;
  std::string Bytes() const { return head + (body ? *body : ""); }
};
std::optional<StaticAnswer> StaticFileAnswer(const std::string& www_dir, std::string path,
                                             const std::string& modified_since);

}  // namespace jade
