// Load client of the login benchmark. It registers an honest account from 127.0.0.1, then
// times that account's logins one after another (a new connection each) while, with
// --flood, other connections from other loopback addresses (127.0.0.2 and up, as many as
// --flood-addresses names, --flood-connections each) post wrong-password logins or
// registrations as fast as the server answers them. Prints one JSON object on standard
// output: the honest logins' p50 and p99, how many of them were answered busy, and what
// the flood did. Plain blocking sockets,
// one thread per flood connection; none of the server's code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int logins = 50;
  std::string flood = "none";  // none, login or register
  int flood_addresses = 1;      // 127.0.0.2, 127.0.0.3, ...
  int flood_connections = 64;   // per address
  int seed = 0;          // makes this run's account names its own
  double warm_up = 1.0;  // seconds of flood before the first timed login
  double deadline = 120;
};

// The server's answers in its wire encoding (GB2312).
constexpr const char* kMainPage = "main1.htm";
constexpr const char* kBusy = "\xB7\xFE\xCE\xF1\xC6\xF7\xD5\xFD\xC3\xA6";  // 服务器正忙

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "login-client: %s\n", why.c_str());
  std::exit(1);
}

// A name of three GB2312 characters, percent-encoded: a first character of the run's own
// (甲 for the honest account, 乙 for the flood's) and two picked by n.
std::string NameOf(const char* first, long n) {
  auto hex = [](unsigned char b) {
    char s[4];
    std::snprintf(s, sizeof s, "%%%02X", b);
    return std::string(s);
  };
  std::string name = std::string(first);
  for (int i = 0; i < 2; ++i) {
    long k = n % (39 * 94);  // the rows B0..D6 of the first level are complete
    n /= 39 * 94;
    name += hex(static_cast<unsigned char>(0xB0 + k / 94)) + hex(static_cast<unsigned char>(0xA1 + k % 94));
  }
  return name;
}

class Connection {
 public:
  Connection(const std::string& source, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) Fail("socket");
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) Fail("cannot bind to " + source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) Fail("cannot connect");
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The body of the answer to a form post; false when the connection ended first.
  bool Post(const std::string& path, const std::string& form, std::string* body) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    return ReadAnswer(body);
  }

 private:
  bool ReadAnswer(std::string* body) {
    while (true) {
      buffer_.erase(0, std::min(buffer_.find_first_not_of("\r\n"), buffer_.size()));  // line ends after a page
      size_t head_end = buffer_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t at = buffer_.find("Content-Length: ");
        size_t length = at < head_end ? std::strtoul(buffer_.c_str() + at + 16, nullptr, 10) : 0;
        if (buffer_.size() >= head_end + 4 + length) {
          *body = buffer_.substr(head_end + 4, length);
          buffer_.erase(0, head_end + 4 + length);
          return true;
        }
      }
      char chunk[16384];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  std::string buffer_;
};

std::string LoginForm(long id, const std::string& name, const std::string& password) {
  return "ID=" + std::to_string(id) + "&Name=" + name + "&Pwd=" + password + "&Style=1";
}

long RegisterHonestAccount(const Options& o, const std::string& name) {
  Connection c("127.0.0.1", o.port);
  std::string body;
  if (!c.Post("/Register.xsl", "Name=" + name + "&Pwd=honest&Protect=p&Sex=%C4%D0", &body)) Fail("no answer to the registration");
  size_t at = body.find("ID");
  size_t digits = at == std::string::npos ? at : body.find_first_of("0123456789", at);
  if (digits == std::string::npos) Fail("registration refused: " + body.substr(0, 300));
  return std::strtol(body.c_str() + digits, nullptr, 10);
}

struct FloodCounts {
  std::atomic<long> requests{0};
  std::atomic<long> busy{0};
};

std::string FloodAddress(int index) { return "127.0.0." + std::to_string(2 + index); }

void Flood(const Options& o, int index, const std::string& address, long id, const std::string& name,
           const std::atomic<bool>& stop, FloodCounts& counts) {
  long n = static_cast<long>(index) * 1000000;
  while (!stop) {
    Connection c(address, o.port);
    std::string body;
    while (!stop) {
      ++n;
      bool answered = o.flood == "register"
                          ? c.Post("/Register.xsl", "Name=" + NameOf("%D2%D2", o.seed * 100000000L + n) + "&Pwd=x", &body)
                          : c.Post("/Login.xsl", LoginForm(id, name, "wrong" + std::to_string(n)), &body);
      if (!answered) break;
      ++counts.requests;
      if (body.find(kBusy) != std::string::npos) ++counts.busy;
    }
  }
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") o.port = std::atoi(value.c_str());
    else if (key == "--logins") o.logins = std::atoi(value.c_str());
    else if (key == "--flood") o.flood = value;
    else if (key == "--flood-addresses") o.flood_addresses = std::atoi(value.c_str());
    else if (key == "--flood-connections") o.flood_connections = std::atoi(value.c_str());
    else if (key == "--seed") o.seed = std::atoi(value.c_str());
    else if (key == "--warm-up") o.warm_up = std::atof(value.c_str());
    else if (key == "--deadline") o.deadline = std::atof(value.c_str());
    else Fail("unknown option " + key);
  }
  if (o.port <= 0 || o.logins < 1) Fail("usage: login-client --port P [--logins N] [--flood none|login|register] ...");
  if (o.flood_addresses < 1 || o.flood_addresses > 250) Fail("--flood-addresses: 1 to 250");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  std::string name = NameOf("%BC%D7", o.seed);  // 甲..
  long id = RegisterHonestAccount(o, name);
  auto start = Clock::now();
  auto over_deadline = [&] { return Clock::now() - start > std::chrono::duration<double>(o.deadline); };

  std::atomic<bool> stop{false};
  FloodCounts counts;
  std::vector<std::thread> flood;
  if (o.flood != "none") {
    for (int a = 0; a < o.flood_addresses; ++a) {
      for (int i = 0; i < o.flood_connections; ++i) {
        int index = a * o.flood_connections + i;
        flood.emplace_back([&, index, a] { Flood(o, index, FloodAddress(a), id, name, stop, counts); });
      }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(o.warm_up));
  }
  long flood_before = counts.requests;
  auto timed_start = Clock::now();
  std::vector<double> ms;
  int honest_busy = 0;
  for (int i = 0; i < o.logins && !over_deadline(); ++i) {
    Connection c("127.0.0.1", o.port);
    std::string body;
    auto t0 = Clock::now();
    if (!c.Post("/Login.xsl", LoginForm(id, name, "honest"), &body)) Fail("no answer to a login");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (body.find(kBusy) != std::string::npos) {
      ++honest_busy;
    } else if (body.find(kMainPage) == std::string::npos) {
      Fail("login refused: " + body.substr(0, 300));
    }
  }
  double timed_seconds = std::chrono::duration<double>(Clock::now() - timed_start).count();
  long flood_requests = counts.requests - flood_before;
  stop = true;
  for (auto& t : flood) t.join();
  if (ms.empty()) Fail("no login in time");

  std::printf("{\"logins\":%zu,\"busy\":%d,\"p50_ms\":%.2f,\"p99_ms\":%.2f,\"flood_per_s\":%.0f,\"flood_busy_share\":%.3f}\n",
              ms.size(), honest_busy, Percentile(ms, 0.5), Percentile(ms, 0.99),
              static_cast<double>(flood_requests) / timed_seconds,
              counts.requests > 0 ? static_cast<double>(counts.busy) / static_cast<double>(counts.requests) : 0.0);
  return 0;
}
