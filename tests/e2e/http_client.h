// A small HTTP client over loopback for the end-to-end tests: it sends raw bytes and
// reads answers framed by Content-Length (skipping the line ends the server puts after
// a page body).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace jade::test {

struct HttpAnswer {
  std::string status_line;
  std::string head;  // status line and headers
  std::string body;
  std::string Header(const std::string& name) const;  // "" when absent
  // The Cookie header a browser sends after this answer's Set-Cookie lines.
  std::string CookieHeader() const;
};

class HttpClient {
 public:
  // Connected to destination:port, from the local address source if one is given.
  explicit HttpClient(int port, const std::string& source = "", const std::string& destination = "127.0.0.1");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  void SendRaw(const std::string& bytes);
  // The next answer; nullopt when none comes within the timeout or the server closed.
  std::optional<HttpAnswer> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<HttpAnswer> Get(const std::string& path, const std::string& headers = "");
  std::optional<HttpAnswer> Post(const std::string& path, const std::string& body, const std::string& headers = "");
  // Bytes that arrive within the timeout (for answers without a length, such as streams).
  std::string ReadFor(std::chrono::milliseconds timeout);
  // True when the server has closed the connection (reads give end of file).
  bool ClosedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace jade::test
