// The floor of a fan-out on this machine: the least a single-threaded server can do to push
// a posted line to every open stream over loopback. It speaks the subset of the push
// protocol the fan-out client's nchan mode uses and nothing more:
//   GET /sub?id=ROOM     -> a 200 head, then every line posted to ROOM, raw;
//   POST /pub?id=ROOM    -> the body written to each of ROOM's streams in one loop, one
//                           send() per socket, then a 201 answer.
// No framing, no queues beyond what a full socket needs, no timers.
//
//   floor-server --port P
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Conn {
  int fd = -1;
  std::string in;
  std::string out;  // what a full socket could not take yet
  bool streaming = false;
};

int epoll_fd = -1;
std::map<int, std::unique_ptr<Conn>> conns;
std::map<std::string, std::vector<int>> rooms;

void Watch(Conn& c, bool write) {
  epoll_event ev{};
  ev.events = EPOLLIN | (write ? EPOLLOUT : 0u);
  ev.data.fd = c.fd;
  epoll_ctl(epoll_fd, EPOLL_CTL_MOD, c.fd, &ev);
}

void Close(int fd) {
  for (auto& [name, fds] : rooms) {
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] == fd) {
        fds[i] = fds.back();
        fds.pop_back();
        break;
      }
    }
  }
  close(fd);
  conns.erase(fd);
}

void Write(Conn& c, const char* data, size_t n) {
  if (c.out.empty()) {
    ssize_t sent = send(c.fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) sent = (errno == EAGAIN) ? 0 : -1;
    if (sent < 0) return;
    if (static_cast<size_t>(sent) == n) return;
    data += sent;
    n -= static_cast<size_t>(sent);
    Watch(c, true);
  }
  c.out.append(data, n);
}

std::string RoomOf(const std::string& head) {
  size_t p = head.find("id=");
  if (p == std::string::npos) return "";
  size_t end = head.find_first_of(" &\r", p);
  return head.substr(p + 3, end - p - 3);
}

// Handles the complete requests at the front of c.in.
void OnRequests(Conn& c) {
  for (;;) {
    size_t head_end = c.in.find("\r\n\r\n");
    if (head_end == std::string::npos) return;
    std::string head = c.in.substr(0, head_end);
    size_t length = 0;
    size_t cl = head.find("Content-Length: ");
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 16, nullptr, 10);
    if (c.in.size() < head_end + 4 + length) return;
    std::string body = c.in.substr(head_end + 4, length);
    c.in.erase(0, head_end + 4 + length);
    if (head.rfind("GET /sub", 0) == 0) {
      c.streaming = true;
      rooms[RoomOf(head)].push_back(c.fd);
      static const char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
      Write(c, kHead, sizeof kHead - 1);
    } else if (head.rfind("POST /pub", 0) == 0) {
      for (int fd : rooms[RoomOf(head)]) Write(*conns[fd], body.data(), body.size());
      static const char kDone[] = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
      Write(c, kDone, sizeof kDone - 1);
    } else {
      static const char kNo[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      Write(c, kNo, sizeof kNo - 1);
    }
  }
}

void OnReadable(Conn& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n > 0) {
      if (!c.streaming) c.in.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || errno != EAGAIN) Close(c.fd);
    else OnRequests(c);
    return;
  }
}

void OnWritable(Conn& c) {
  ssize_t sent = send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && errno != EAGAIN) {
    Close(c.fd);
    return;
  }
  if (sent > 0) c.out.erase(0, static_cast<size_t>(sent));
  if (c.out.empty()) Watch(c, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--port") != 0) {
    std::fprintf(stderr, "usage: floor-server --port P\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4096) != 0) {
    std::perror("floor-server: listen");
    return 1;
  }
  epoll_fd = epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listener, &ev);
  std::vector<epoll_event> events(1024);
  for (;;) {
    int n = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), -1);
    for (int i = 0; i < n; ++i) {
      int fd = events[static_cast<size_t>(i)].data.fd;
      if (fd == listener) {
        int client;
        while ((client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto c = std::make_unique<Conn>();
          c->fd = client;
          epoll_event add{};
          add.events = EPOLLIN;
          add.data.fd = client;
          epoll_ctl(epoll_fd, EPOLL_CTL_ADD, client, &add);
          conns[client] = std::move(c);
        }
        continue;
      }
      auto it = conns.find(fd);
      if (it == conns.end()) continue;
      Conn& c = *it->second;
      uint32_t what = events[static_cast<size_t>(i)].events;
      if (what & EPOLLOUT) OnWritable(c);
      if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) && conns.count(fd)) OnReadable(*conns[fd]);
    }
  }
}
