// Load client of the mixed benchmark: pages at a fixed rate, as players load them while the
// rooms talk. Requests go out on schedule whatever the answers do (an open loop), in turn
// the status sheet (State.xsl), the market list (JiShi.xsl) and a bank deposit of one tael
// (POST Save.xsl), each for a random logged-in character, over keep-alive connections.
// A request's time runs from when it was due, so a stalled server is not hidden by the
// client waiting for it. Prints one JSON object: p50, p99, answers and failures.
//
//   pages-client --port P --first-id F --count N --rate R --seconds S
//                [--connections K] [--start-file FILE] [--deadline S]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"

namespace {

struct Options {
  int port = 0;
  int first_id = 1001;
  int count = 1000;
  double rate = 200;
  double seconds = 10;
  int connections = 32;
  std::string start_file;  // begin once this file exists (the fan-out's busy phase)
  double deadline = 120;
};
Options opt;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Conn {
  int fd = -1;
  bool busy = false;
  int64_t due = 0;  // of the request in flight
  std::string in;
};

std::vector<Conn> conns;
std::deque<int64_t> backlog;  // due times of requests waiting for a free connection
std::vector<double> latencies_ms;
int failures = 0;
std::string first_error;
std::mt19937 rng(12345);
uint64_t sent = 0;
int epoll_fd = -1;

void Fail(const std::string& why) {
  ++failures;
  if (!first_error.empty()) return;
  for (char ch : why) first_error += (ch >= 32 && ch < 127 && ch != '"' && ch != '\\') ? ch : '.';
}

void Connect(Conn& c) {
  c.fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(opt.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "pages-client: cannot connect to port %d\n", opt.port);
    std::exit(1);
  }
  int one = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(c.fd, F_SETFL, O_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = static_cast<uint32_t>(&c - conns.data());
  epoll_ctl(epoll_fd, EPOLL_CTL_ADD, c.fd, &ev);
  c.busy = false;
  c.in.clear();
}

std::string NextRequest() {
  int id = opt.first_id + static_cast<int>(rng() % static_cast<unsigned>(opt.count));
  std::string cookie = "Cookie: ID=" + std::to_string(id) + "; Rnd=" + std::to_string(100000000 + id) + "\r\n";
  switch (sent++ % 3) {
    case 0:
      return "GET /State.xsl HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + "\r\n";
    case 1:
      return "GET /JiShi.xsl HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + "\r\n";
    default:
      return "POST /Save.xsl HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nNum=1";
  }
}

void Issue(Conn& c, int64_t due) {
  std::string request = NextRequest();
  // A request is a few hundred bytes: the socket's buffer takes it whole.
  if (write(c.fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    Fail("short write");
    return;
  }
  c.busy = true;
  c.due = due;
}

// One complete answer at the front of c.in; false while incomplete.
bool TakeAnswer(Conn& c, bool& ok) {
  size_t start = c.in.find_first_not_of("\r\n");
  if (start == std::string::npos) return false;
  size_t head_end = c.in.find("\r\n\r\n", start);
  if (head_end == std::string::npos) return false;
  size_t length = 0;
  size_t cl = c.in.find("Content-Length: ", start);
  if (cl != std::string::npos && cl < head_end) length = std::strtoul(c.in.c_str() + cl + 16, nullptr, 10);
  if (c.in.size() < head_end + 4 + length) return false;
  ok = c.in.compare(start, 12, "HTTP/1.1 200") == 0;
  if (!ok) Fail("answer: " + c.in.substr(start, 40));
  c.in.erase(0, head_end + 4 + length);
  return true;
}

void OnReadable(Conn& c, int64_t end) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n > 0) {
      c.in.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EAGAIN) break;
    if (c.busy) Fail("connection closed with a request in flight");
    close(c.fd);
    Connect(c);
    return;
  }
  bool ok = false;
  while (c.busy && TakeAnswer(c, ok)) {
    int64_t now = NowNs();
    if (ok && c.due < end) latencies_ms.push_back(static_cast<double>(now - c.due) / 1e6);
    c.busy = false;
    if (!backlog.empty()) {
      int64_t due = backlog.front();
      backlog.pop_front();
      Issue(c, due);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--port") opt.port = std::atoi(v);
    else if (a == "--first-id") opt.first_id = std::atoi(v);
    else if (a == "--count") opt.count = std::atoi(v);
    else if (a == "--rate") opt.rate = std::atof(v);
    else if (a == "--seconds") opt.seconds = std::atof(v);
    else if (a == "--connections") opt.connections = std::atoi(v);
    else if (a == "--start-file") opt.start_file = v;
    else if (a == "--deadline") opt.deadline = std::atof(v);
    else {
      std::fprintf(stderr, "pages-client: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (opt.port <= 0 || opt.rate <= 0 || opt.count < 1 || opt.connections < 1) {
    std::fprintf(stderr, "usage: pages-client --port P --first-id F --count N --rate R --seconds S "
                         "[--connections K] [--start-file FILE] [--deadline S]\n");
    return 2;
  }
  epoll_fd = epoll_create1(0);
  conns.resize(static_cast<size_t>(opt.connections));
  for (auto& c : conns) Connect(c);
  int64_t give_up = NowNs() + static_cast<int64_t>(opt.deadline * 1e9);
  while (!opt.start_file.empty() && access(opt.start_file.c_str(), F_OK) != 0) {
    if (NowNs() > give_up) {
      std::printf("{\"failed\":1,\"error\":\"the start file never came\"}\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  const int64_t start = NowNs();
  const int64_t end = start + static_cast<int64_t>(opt.seconds * 1e9);
  const double gap_ns = 1e9 / opt.rate;
  uint64_t scheduled = 0;
  std::vector<epoll_event> events(256);
  for (;;) {
    int64_t now = NowNs();
    while (now < end && start + static_cast<int64_t>(static_cast<double>(scheduled) * gap_ns) <= now) {
      int64_t due = start + static_cast<int64_t>(static_cast<double>(scheduled++) * gap_ns);
      auto idle = std::find_if(conns.begin(), conns.end(), [](const Conn& c) { return !c.busy; });
      if (idle != conns.end()) Issue(*idle, due);
      else backlog.push_back(due);
    }
    bool in_flight = !backlog.empty() || std::any_of(conns.begin(), conns.end(), [](const Conn& c) { return c.busy; });
    if (now >= end && !in_flight) break;
    if (now > give_up) {
      Fail("answers still missing at the deadline");
      break;
    }
    int64_t next = start + static_cast<int64_t>(static_cast<double>(scheduled) * gap_ns);
    int timeout = now >= end ? 50 : static_cast<int>(std::max<int64_t>(0, (next - now) / 1000000));
    int n = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
    for (int i = 0; i < n; ++i) OnReadable(conns[events[static_cast<size_t>(i)].data.u32], end);
  }
  double elapsed = static_cast<double>(NowNs() - start) / 1e9;
  std::printf("{\"rate\":%.0f,\"seconds\":%.1f,\"answered\":%zu,\"answered_per_s\":%.1f,\"p50_ms\":%.3f,"
              "\"p99_ms\":%.3f,\"failed\":%d,\"error\":\"%s\"}\n",
              opt.rate, elapsed, latencies_ms.size(), static_cast<double>(latencies_ms.size()) / opt.seconds,
              Percentile(latencies_ms, 0.5), Percentile(latencies_ms, 0.99), failures, first_error.c_str());
  return 0;
}
