#include "e2e/http_client.h"

#include "e2e/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace jade::test {

using SteadyClock = std::chrono::steady_clock;

// Keeps the name=value part of each Set-Cookie line, up to the first semicolon, and drops
// attributes such as the path. Lines for ID=1 and Rnd=7 give "Cookie: ID=1; Rnd=7" and a line end,
// ready to pass as the headers of Get or Post. The 14 is the length of the searched text, its
// leading line end included.
std::string HttpAnswer::CookieHeader() const {
  std::string cookies;
  size_t pos = 0;
  while ((pos = head.find("\r\nSet-Cookie: ", pos)) != std::string::npos) {
    pos += 14;
    cookies += (cookies.empty() ? "" : "; ") + head.substr(pos, head.find(';', pos) - pos);
  }
  return "Cookie: " + cookies + "\r\n";
}

// Takes the first match and is case-sensitive. The line end in front of the name keeps it from
// matching the tail of a longer header name.
std::string HttpAnswer::Header(const std::string& name) const {
  std::string needle = "\r\n" + name + ": ";
  size_t pos = head.find(needle);
  if (pos == std::string::npos) return "";
  size_t start = pos + needle.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

HttpClient::HttpClient(int port, const std::string& source, const std::string& destination)
    : fd_(ConnectLoopback(port, source, destination)) {}

HttpClient::~HttpClient() {
  if (fd_ >= 0) close(fd_);
}

void HttpClient::SendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error; the default SIGPIPE would kill the test program.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

bool HttpClient::Fill(SteadyClock::time_point deadline) {
  if (eof_ || fd_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  // A negative timeout would make poll wait for ever, so a deadline already past must return here.
  if (left <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buf[65536];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  // A receive error counts as the end too, so a connection reset by the server is seen as closed.
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(buf, static_cast<size_t>(n));
  return true;
}

std::optional<HttpAnswer> HttpClient::Read(std::chrono::milliseconds timeout) {
  auto deadline = SteadyClock::now() + timeout;
  while (true) {
    // Line ends after a page body are not counted in its length; they are no answer.
    size_t start = buffer_.find_first_not_of("\r\n");
    buffer_.erase(0, start == std::string::npos ? buffer_.size() : start);
    // The leading line ends must be gone before this search, or two of them in a row would pass
    // for the end of a head.
    size_t head_end = buffer_.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      HttpAnswer answer;
      // Keeps the line end of the last header, which Header needs to find where that value stops.
      answer.head = buffer_.substr(0, head_end + 2);
      answer.status_line = answer.head.substr(0, answer.head.find("\r\n"));
      // The leading 0 lets a missing length parse as zero, while 120 becomes 0120 and is still
      // read as decimal 120.
      size_t length = std::stoul("0" + answer.Header("Content-Length"));
      size_t body_start = head_end + 4;
      // Nothing is removed until the body is complete, so after a timeout the partial answer stays
      // in the buffer for a later Read.
      while (buffer_.size() < body_start + length) {
        if (!Fill(deadline)) return std::nullopt;
      }
      answer.body = buffer_.substr(body_start, length);
      buffer_.erase(0, body_start + length);
      return answer;
    }
    if (!Fill(deadline)) return std::nullopt;
  }
}

std::optional<HttpAnswer> HttpClient::Get(const std::string& path, const std::string& headers) {
  // The extra headers must be whole lines with their own line ends; the line end added here closes
  // the head.
  SendRaw("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n");
  return Read();
}

std::optional<HttpAnswer> HttpClient::Post(const std::string& path, const std::string& body,
                                           const std::string& headers) {
  SendRaw("POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers +
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body);
  return Read();
}

// Starts with whatever an earlier Read left over and empties the buffer. It waits out the full
// timeout unless the server closes first.
std::string HttpClient::ReadFor(std::chrono::milliseconds timeout) {
  auto deadline = SteadyClock::now() + timeout;
  while (Fill(deadline)) {
  }
  std::string out;
  out.swap(buffer_);
  return out;
}

// Bytes that arrive while waiting are kept in the buffer. False means that no end was seen in
// time, which is also the result when the client never connected.
bool HttpClient::ClosedByServer(std::chrono::milliseconds timeout) {
  auto deadline = SteadyClock::now() + timeout;
  while (!eof_ && Fill(deadline)) {
  }
  return eof_;
}

}  // namespace jade::test
