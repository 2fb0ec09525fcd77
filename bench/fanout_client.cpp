// Load client of the push fan-out benchmark. It opens N streaming receivers spread over
// R rooms, either visitors of our chat rooms (LoginChat.xsl, then Connect.xsl) or
// subscribers of nchan channels, and posts marked lines (Say.xsl or an nchan publish).
// For each line it times the post until the last receiver of the room has it.
// Phases: set-up (with the server's RSS before and after), one line at a time for the
// latency, then a fixed window of lines in flight per room for the sustained rate.
// With --resume-share (ours only), a share of the receivers then lose their streams while
// every room posts --resume-lines lines, and open them again naming the last line they had:
// the time until the last missed line is in, against a plain reopen of the same streams.
// With --announce (ours only) the lines are an officer's notice (通告) posted in the first
// room, and a line is in when the last receiver of every room has it: a line for every
// room, also when the rooms are served by several processes (--room-ports).
// Prints one JSON object on standard output. Single-threaded epoll, so that 10 000
// sockets cost little and the client's own time is the same for both servers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "percentile.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kMs = 1000000;
constexpr int64_t kSec = 1000000000;
// The rooms refuse a visitor's posts less than 3 s apart (counted in whole seconds).
constexpr int64_t kPostGap = 3050 * kMs;
// A line that has not reached everybody after this long counts as lost.
constexpr int64_t kLineTimeout = 10 * kSec;
// Lines go out unmeasured for this long after the set-up: in the first second after
// thousands of visitors have entered, every server (the floor too) is slower on this
// machine, and that second would decide the p99 of a few hundred lines.
constexpr int64_t kWarmUp = 2 * kSec;
// Every line carries "QzX" + 7 digits + "Z"; the receivers look for it.
constexpr std::string_view kMarker = "QzX";
constexpr size_t kMarkerLength = 11;
// The end of the prologue of our push stream (notice line, then the closing tag).
constexpr std::string_view kPrologueEnd = "<br>');\r\n</script>";
constexpr size_t kTail = 32;  // bytes kept between reads so that no pattern is split

struct Options {
  std::string mode = "jade";
  int port = 0;
  int rooms = 1;
  int visitors = 100;
  int first_id = 1001;
  long pid = 0;
  int cpu = -1;  // the CPU the server is pinned to, for its busy share
  int latency_lines = 50;
  double seconds = 5;
  int window = 8;
  int parallel = 200;
  double deadline = 300;
  bool dump = false;  // every line's figures on standard error
  double resume_share = 0;
  int resume_lines = 100;
  std::string busy_mark;  // a file made when the busy phase begins (other load joins then)
  bool announce = false;
  std::vector<int> room_ports;  // ours: the port of each room, when not P+k+1
};

enum class Kind { kReceiver, kPoster };
enum class State { kConnecting, kConnected, kLogin, kOpening, kStreaming, kIdle, kWaiting, kClosed };

struct Conn {
  int fd = -1;
  Kind kind = Kind::kReceiver;
  State state = State::kConnecting;
  int room = 0;
  int index = 0;  // position in conns
  std::string in;   // a response being assembled (set-up and posters)
  std::string out;  // bytes not yet written
  size_t out_off = 0;
  char tail[kTail];
  size_t tail_len = 0;
  bool want_write = false;
  // Our rooms: the character and its slot.
  int id = 0;
  int slot = -1;
  int64_t ready_ns = 0;
  int64_t last_post_ns = 0;
  int64_t poster_seq = -1;  // line whose post answer is awaited
  int visitor = -1;         // the receiver in whose name it posted (ours)
  // The resume phase: the last line this stream carried (our numbering and the room's),
  // and a stream opened again.
  int64_t last_marker = -1;
  uint64_t last_n = 0;
  bool resumed = false;
  int missed_got = 0;
  int64_t request_ns = 0;
  int64_t complete_ns = 0;
};

struct Line {
  int room = 0;
  int64_t posted = 0;
  int64_t finished = 0;
  int64_t first = 0;     // the first receiver had it
  int64_t answered = 0;  // the post was answered
  int got = 0;
  bool done = false;
  bool lost = false;
  bool measured = false;  // part of the phase being measured
};

struct Room {
  int receivers = 0;
  int in_flight = 0;
  std::deque<int> queue;      // receivers in order of their last post (ours)
  std::vector<int> posters;   // poster connections
  int64_t blocked_ns = 0;     // time with a free window but no visitor allowed to post yet
  int64_t blocked_since = 0;
  std::string epoch;  // the room's run, from a stream's head (ours)
  int missed = 0;     // lines posted while the dropped streams were away
};

Options opt;
int epfd = -1;
std::vector<std::unique_ptr<Conn>> conns;
std::vector<Room> rooms;
std::vector<Line> lines;
std::vector<char> read_buffer(kTail + 256 * 1024);
int64_t last_byte_ns = 0;
uint64_t bytes_received = 0;
int ready_count = 0;
int failed = 0;
int refused_posts = 0;
std::string first_error;

void Fail(const std::string& why) {
  ++failed;
  if (first_error.empty()) first_error = why;
}

long ReadRssKb(long pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Busy and total ticks of one CPU; the server's softirq work (most of a loopback send)
// shows there but not in the process's own times.
std::pair<double, double> ReadCpuTicks(int cpu) {
  if (cpu < 0) return {0, 0};
  std::ifstream f("/proc/stat");
  std::string name = "cpu" + std::to_string(cpu), word;
  while (f >> word) {
    if (word != name) {
      f.ignore(1 << 16, '\n');
      continue;
    }
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0}, total = 0;
    for (double& x : v) {
      f >> x;
      total += x;
    }
    return {total - v[3] - v[4], total};  // idle and iowait are not busy
  }
  return {0, 0};
}

// CPU seconds the server has used so far (user and system).
double ReadCpuSeconds(long pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = stat.rfind(')');
  if (p == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t i = p + 2;
  while (i < stat.size() && fields.size() < 13) {
    size_t e = stat.find(' ', i);
    if (e == std::string::npos) e = stat.size();
    fields.push_back(stat.substr(i, e - i));
    i = e + 1;
  }
  if (fields.size() < 13) return 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  return static_cast<double>(std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Watch(Conn& c, bool write) {
  epoll_event ev{};
  ev.events = write ? EPOLLIN | EPOLLOUT : EPOLLIN;
  ev.data.ptr = &c;
  epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
  c.want_write = write;
}

// During set-up the open streams are read in sweeps rather than on every event, so that
// the entries are not kept waiting behind thousands of tiny reads.
bool in_setup = true;

void Mute(Conn& c) {
  epoll_event ev{};
  ev.events = 0;
  ev.data.ptr = &c;
  epoll_ctl(epfd, EPOLL_CTL_MOD, c.fd, &ev);
  c.want_write = false;
}

void CloseConn(Conn& c) {
  if (c.fd >= 0) {
    epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
  }
  c.fd = -1;
  c.state = State::kClosed;
}

void FlushOut(Conn& c) {
  while (c.out_off < c.out.size()) {
    ssize_t n = write(c.fd, c.out.data() + c.out_off, c.out.size() - c.out_off);
    if (n > 0) {
      c.out_off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!c.want_write) Watch(c, true);
      return;
    }
    Fail("write failed");
    CloseConn(c);
    return;
  }
  c.out.clear();
  c.out_off = 0;
  if (c.want_write) Watch(c, false);
}

void Send(Conn& c, std::string bytes) {
  c.out += bytes;
  if (c.state != State::kConnecting) FlushOut(c);
}

Conn& Open(Kind kind, int room, int port) {
  auto owned = std::make_unique<Conn>();
  Conn& c = *owned;
  c.kind = kind;
  c.room = room;
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (c.fd < 0) {
    std::perror("socket");
    std::exit(2);
  }
  int one = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno != EINPROGRESS) {
    std::perror("connect");
    std::exit(2);
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT;
  ev.data.ptr = &c;
  epoll_ctl(epfd, EPOLL_CTL_ADD, c.fd, &ev);
  c.want_write = true;
  c.index = static_cast<int>(conns.size());
  conns.push_back(std::move(owned));
  return c;
}

bool Jade() { return opt.mode == "jade"; }
int RoomPort(int room) {
  if (!Jade()) return opt.port;
  if (static_cast<size_t>(room) < opt.room_ports.size()) return opt.room_ports[static_cast<size_t>(room)];
  return opt.port + room + 1;
}

// The receivers a line must reach: its room's, or every room's for an announcement.
int Audience(const Line& l) {
  if (!opt.announce) return rooms[static_cast<size_t>(l.room)].receivers;
  int all = 0;
  for (const Room& r : rooms) all += r.receivers;
  return all;
}

// One complete HTTP answer at the front of c.in: its head and body; false while incomplete.
bool TakeAnswer(Conn& c, std::string& head, std::string& body) {
  size_t start = c.in.find_first_not_of("\r\n");  // our answers carry an uncounted CR LF pair
  if (start == std::string::npos) {
    c.in.clear();
    return false;
  }
  size_t head_end = c.in.find("\r\n\r\n", start);
  if (head_end == std::string::npos) return false;
  head = c.in.substr(start, head_end + 4 - start);
  size_t length = 0;
  size_t cl = head.find("Content-Length: ");
  if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 16, nullptr, 10);
  if (c.in.size() < head_end + 4 + length) return false;
  body = c.in.substr(head_end + 4, length);
  c.in.erase(0, head_end + 4 + length);
  return true;
}

int connected_count = 0;
// Lines [miss_from, miss_to) were posted while the dropped streams were away.
size_t miss_from = 0, miss_to = 0;
int replay_duplicates = 0;  // a replayed line the stream had already carried, or out of order
int replay_gaps = 0;        // the room could not replay (parent.Missed)
int replay_lines = 0;
constexpr std::string_view kNumberMark = "<script n=";
constexpr std::string_view kEpochMark = "parent.RoomEpoch='";
constexpr std::string_view kResumedHeadEnd = "parent.BeatEvery=";

void ConnectReceiver(int i) {
  int room = i % opt.rooms;
  Conn& c = Open(Kind::kReceiver, room, RoomPort(room));
  c.id = opt.first_id + i;
}

// Our rooms: the entry, then the stream on the same connection; nchan: the subscription.
void StartReceiver(Conn& c) {
  if (Jade()) {
    c.state = State::kLogin;
    Send(c, "GET /LoginChat.xsl?Style=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: ID=" + std::to_string(c.id) +
                "; Rnd=" + std::to_string(100000000 + c.id) + "\r\n\r\n");
  } else {
    c.state = State::kOpening;
    Send(c, "GET /sub?id=room" + std::to_string(c.room) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
}

// A line reached one receiver.
void Delivered(int64_t seq, int64_t now) {
  if (seq < 0 || seq >= static_cast<int64_t>(lines.size())) return;
  Line& l = lines[static_cast<size_t>(seq)];
  if (l.done || l.lost) return;
  if (l.got == 0) l.first = now;
  if (++l.got >= Audience(l)) {
    l.done = true;
    l.finished = now;
    --rooms[static_cast<size_t>(l.room)].in_flight;
  }
}

// A line reached a stream opened again: counted when it is one of the missed lines, a
// fault when the stream had it already or it comes out of order.
void Replayed(Conn& c, int64_t seq, int64_t now) {
  if (seq < 0 || seq >= static_cast<int64_t>(lines.size())) return;
  if (seq <= c.last_marker) {
    ++replay_duplicates;
    return;
  }
  c.last_marker = seq;
  const Line& l = lines[static_cast<size_t>(seq)];
  if (static_cast<size_t>(seq) < miss_from || static_cast<size_t>(seq) >= miss_to || l.room != c.room) return;
  ++replay_lines;
  if (++c.missed_got == rooms[static_cast<size_t>(c.room)].missed) c.complete_ns = now;
}

// The room's number of the last line in the data (our lines carry it as <script n=...>).
void NoteLineNumber(Conn& c, std::string_view all) {
  for (size_t p = all.rfind(kNumberMark); p != std::string_view::npos; p = all.rfind(kNumberMark, p - 1)) {
    size_t end = all.find('>', p);
    if (end != std::string_view::npos) {
      c.last_n = std::max<uint64_t>(c.last_n, std::strtoull(all.data() + p + kNumberMark.size(), nullptr, 10));
      return;
    }
    if (p == 0) return;
  }
}

void NoteEpoch(Conn& c, std::string_view all) {
  std::string& epoch = rooms[static_cast<size_t>(c.room)].epoch;
  size_t p = all.find(kEpochMark);
  if (!epoch.empty() || p == std::string_view::npos) return;
  size_t end = all.find('\'', p + kEpochMark.size());
  if (end != std::string_view::npos) epoch = all.substr(p + kEpochMark.size(), end - p - kEpochMark.size());
}

// data starts with the tail kept from the previous read; a pattern that ends inside it
// was seen then.
void ScanStream(Conn& c, const char* data, size_t n, size_t tail_len, int64_t now) {
  std::string_view all(data, n);
  bool resuming = opt.resume_share > 0;
  if (c.state == State::kOpening) {
    bool ready = false;
    size_t after = 0;
    if (resuming) NoteEpoch(c, all);
    if (c.resumed) {
      if (all.find("parent.Missed") != std::string_view::npos) {
        ++replay_gaps;
        c.complete_ns = now;
      }
      size_t p = all.find(kResumedHeadEnd);
      if (p != std::string_view::npos) {
        ready = true;
        after = p + kResumedHeadEnd.size();
      }
    } else if (Jade()) {
      size_t p = all.find(kPrologueEnd);
      if (p != std::string_view::npos) {
        ready = true;
        after = p + kPrologueEnd.size();
      }
    } else {
      size_t p = all.find("\r\n\r\n");
      if (p != std::string_view::npos) {
        if (all.substr(0, p).find(" 200 ") == std::string_view::npos) {
          Fail("subscriber refused: " + std::string(all.substr(0, std::min<size_t>(p, 80))));
          CloseConn(c);
          return;
        }
        ready = true;
        after = p + 4;
      }
    }
    if (!ready) return;
    c.state = State::kStreaming;
    c.ready_ns = now;
    ++ready_count;
    ++rooms[static_cast<size_t>(c.room)].receivers;
    if (in_setup) Mute(c);
    all = all.substr(after);
    tail_len = after > tail_len ? 0 : tail_len - after;
    if (!c.resumed && c.request_ns != 0) c.complete_ns = now;  // a plain reopen: its head is in
  }
  if (resuming) NoteLineNumber(c, all);
  for (size_t p = all.find(kMarker); p != std::string_view::npos; p = all.find(kMarker, p + 1)) {
    if (p + kMarkerLength > all.size()) break;  // completed by the next read (kept in the tail)
    if (p + kMarkerLength <= tail_len) continue;
    if (all[p + kMarkerLength - 1] != 'Z') continue;
    int64_t seq = 0;
    bool digits = true;
    for (size_t k = p + 3; k < p + 10; ++k) {
      if (all[k] < '0' || all[k] > '9') digits = false;
      seq = seq * 10 + (all[k] - '0');
    }
    if (!digits) continue;
    if (c.resumed) {
      Replayed(c, seq, now);
    } else {
      Delivered(seq, now);
      if (resuming) c.last_marker = std::max(c.last_marker, seq);
    }
  }
}

void OnLoginAnswer(Conn& c) {
  std::string head, body;
  if (!TakeAnswer(c, head, body)) return;
  size_t p = head.find("Set-Cookie: cID=");
  if (p == std::string::npos) {
    Fail("room entry refused for id " + std::to_string(c.id));
    CloseConn(c);
    return;
  }
  c.slot = std::atoi(head.c_str() + p + 16);
  c.in.clear();
  c.state = State::kOpening;
  Send(c, "GET /Connect.xsl HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: cID=" + std::to_string(c.slot) +
              "; Rnd=" + std::to_string(100000000 + c.id) + "\r\n\r\n");
}

void OnPosterAnswer(Conn& c, int64_t now) {
  std::string head, body;
  while (TakeAnswer(c, head, body)) {
    if (head.rfind("HTTP/1.1 20", 0) != 0 || body.find("alert(") != std::string::npos) {
      ++refused_posts;
      if (first_error.empty()) first_error = "post refused: " + head.substr(0, 40) + body.substr(0, 80);
      if (c.poster_seq >= 0) {
        Line& l = lines[static_cast<size_t>(c.poster_seq)];
        if (!l.done && !l.lost) {
          l.lost = true;
          --rooms[static_cast<size_t>(l.room)].in_flight;
        }
      }
    }
    if (c.poster_seq >= 0) lines[static_cast<size_t>(c.poster_seq)].answered = now;
    if (c.visitor >= 0) {
      // The room counts the gap from when it handled the post; the answer comes after that.
      Conn& visitor = *conns[static_cast<size_t>(c.visitor)];
      visitor.last_post_ns = now;
      rooms[static_cast<size_t>(c.room)].queue.push_back(visitor.index);
    }
    c.poster_seq = -1;
    c.visitor = -1;
    c.state = State::kIdle;
  }
}

// Reads once; false when nothing more is to be read now.
bool OnReadable(Conn& c, int64_t now) {
  char* buf = read_buffer.data();
  std::memcpy(buf, c.tail, c.tail_len);
  ssize_t n = read(c.fd, buf + c.tail_len, read_buffer.size() - kTail);
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (c.state != State::kClosed) Fail(c.kind == Kind::kPoster ? "poster connection closed" : "stream closed");
    if (c.state == State::kStreaming) --rooms[static_cast<size_t>(c.room)].receivers;
    CloseConn(c);
    return false;
  }
  bytes_received += static_cast<uint64_t>(n);
  last_byte_ns = now;
  size_t total = c.tail_len + static_cast<size_t>(n);
  if (c.kind == Kind::kPoster) {
    c.in.append(buf + c.tail_len, static_cast<size_t>(n));
    OnPosterAnswer(c, now);
    return true;
  }
  if (c.state == State::kLogin) {
    c.in.append(buf + c.tail_len, static_cast<size_t>(n));
    OnLoginAnswer(c);
    c.tail_len = 0;
    return true;
  }
  ScanStream(c, buf, total, c.tail_len, now);
  size_t keep = std::min(total, kTail - 1);
  std::memcpy(c.tail, buf + total - keep, keep);
  c.tail_len = keep;
  return true;
}

void SweepStreams() {
  for (auto& c : conns) {
    if (c->kind != Kind::kReceiver || c->state != State::kStreaming) continue;
    while (c->fd >= 0 && OnReadable(*c, NowNs())) {
    }
  }
}

void OnWritable(Conn& c) {
  if (c.state == State::kConnecting) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      Fail(std::string("connect: ") + std::strerror(err));
      CloseConn(c);
      return;
    }
    c.state = c.kind == Kind::kPoster ? State::kIdle : State::kConnected;
    if (c.kind == Kind::kReceiver) ++connected_count;
  }
  FlushOut(c);
}

void Poll(int timeout_ms) {
  epoll_event events[1024];
  int n = epoll_wait(epfd, events, 1024, timeout_ms);
  for (int i = 0; i < n; ++i) {
    Conn& c = *static_cast<Conn*>(events[i].data.ptr);
    if (c.fd < 0) continue;
    int64_t now = NowNs();
    if (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
      if (c.state == State::kConnecting || c.want_write) OnWritable(c);
    }
    if (c.fd >= 0 && (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) && c.state != State::kConnecting &&
        c.state != State::kConnected) {
      OnReadable(c, now);
    }
  }
}

// The line text: the marker and some talk, ASCII so that it reads the same on both servers.
std::string LineText(int64_t seq) {
  char marker[32];
  std::snprintf(marker, sizeof marker, "QzX%07lldZ", static_cast<long long>(seq % 10000000));
  return std::string(marker) + "-the-quick-brown-fox-jumps";
}

enum class Post { kPosted, kNoConnection, kNobodyMayPost };

// Posts the next line in a room when a poster connection and (ours) a visitor may post.
Post TryPost(int room_index, bool measured, int64_t now) {
  Room& room = rooms[static_cast<size_t>(room_index)];
  Conn* poster = nullptr;
  for (int p : room.posters) {
    Conn& c = *conns[static_cast<size_t>(p)];
    if (c.state == State::kIdle) {
      poster = &c;
      break;
    }
  }
  if (!poster) return Post::kNoConnection;
  int64_t seq = static_cast<int64_t>(lines.size());
  std::string text = LineText(seq);
  if (Jade()) {
    // A visitor whose stream is gone may not post.
    while (!room.queue.empty() && conns[static_cast<size_t>(room.queue.front())]->state == State::kClosed) {
      room.queue.pop_front();
    }
    if (room.queue.empty()) return Post::kNobodyMayPost;
    Conn& v = *conns[static_cast<size_t>(room.queue.front())];
    if (now - std::max(v.last_post_ns, v.ready_ns) < kPostGap) return Post::kNobodyMayPost;
    room.queue.pop_front();
    // An announcement: the command 通告 (GB2312, percent-encoded as a browser sends it).
    std::string body = opt.announce ? "l=C&a=%CD%A8%B8%E6&b=" + text + "&c=&d=" : "l=S&w=&c=black&f=&t=&i=&s=" + text;
    poster->visitor = v.index;
    Send(*poster, "POST /Say.xsl HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: cID=" + std::to_string(v.slot) +
                      "; Rnd=" + std::to_string(100000000 + v.id) +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body);
  } else {
    // The same bytes as the line our room sends (a GB2312 name of three characters).
    std::string body = "<script>parent.ShowSay('black','','\xce\xc0\xd4\xc2\xb7\xe7','','','" + text +
                       "','12:34:56','')</script>\r\n";
    Send(*poster, "POST /pub?id=room" + std::to_string(room_index) +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                      body);
  }
  Line l;
  l.room = room_index;
  l.posted = now;
  l.measured = measured;
  lines.push_back(l);
  poster->poster_seq = seq;
  poster->state = State::kWaiting;
  ++room.in_flight;
  return Post::kPosted;
}

void ExpireLines(int64_t now) {
  for (auto& l : lines) {
    if (!l.done && !l.lost && now - l.posted > kLineTimeout) {
      l.lost = true;
      --rooms[static_cast<size_t>(l.room)].in_flight;
    }
  }
}

// Drops these streams as a broken network would; the rooms keep the visitors' places.
void DropStreams(const std::vector<int>& who) {
  for (int i : who) {
    Conn& c = *conns[static_cast<size_t>(i)];
    if (c.state == State::kStreaming) --rooms[static_cast<size_t>(c.room)].receivers;
    CloseConn(c);
  }
  int64_t until = NowNs() + 300 * kMs;  // the rooms see the connections close
  while (NowNs() < until) Poll(10);
}

// Every room posts this many lines, W in flight, and they settle.
void PostWhileAway(int per_room, int64_t deadline) {
  miss_from = lines.size();
  std::vector<int> posted(rooms.size(), 0);
  auto all_posted = [&] {
    return std::all_of(posted.begin(), posted.end(), [&](int n) { return n >= per_room; });
  };
  int64_t last_expire = NowNs();
  while (failed == 0 && NowNs() < deadline) {
    bool settled = true;
    for (size_t i = miss_from; i < lines.size(); ++i) settled = settled && (lines[i].done || lines[i].lost);
    if (all_posted() && settled) break;
    int64_t now = NowNs();
    for (size_t r = 0; r < rooms.size(); ++r) {
      while (rooms[r].in_flight < opt.window && posted[r] < per_room &&
             TryPost(static_cast<int>(r), false, now) == Post::kPosted) {
        ++posted[r];
      }
    }
    Poll(1);
    if (now - last_expire > 500 * kMs) {
      ExpireLines(now);
      last_expire = now;
    }
  }
  miss_to = lines.size();
  for (size_t i = miss_from; i < miss_to; ++i) {
    if (lines[i].done) ++rooms[static_cast<size_t>(lines[i].room)].missed;
  }
}

// Opens the streams of these visitors again, C at a time; resume: naming the last line
// each had. The new connections.
std::vector<int> Reopen(const std::vector<int>& who, bool resume, int64_t deadline) {
  std::vector<int> fresh;
  size_t next = 0, done = 0;
  while (done < who.size() && failed == 0 && NowNs() < deadline) {
    while (next < who.size() && next - done < static_cast<size_t>(opt.parallel)) {
      const Conn& old = *conns[static_cast<size_t>(who[next++])];
      Conn& c = Open(Kind::kReceiver, old.room, RoomPort(old.room));
      c.id = old.id;
      c.slot = old.slot;
      c.last_marker = old.last_marker;
      c.last_n = old.last_n;
      c.resumed = resume;
      fresh.push_back(c.index);
    }
    Poll(5);
    int64_t now = NowNs();
    done = 0;
    for (int k : fresh) {
      Conn& c = *conns[static_cast<size_t>(k)];
      if (c.state == State::kConnected) {
        std::string query = resume ? "?E=" + rooms[static_cast<size_t>(c.room)].epoch + "&N=" + std::to_string(c.last_n)
                                   : "";
        c.state = State::kOpening;
        c.request_ns = now;
        Send(c, "GET /Connect.xsl" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: cID=" +
                    std::to_string(c.slot) + "; Rnd=" + std::to_string(100000000 + c.id) + "\r\n\r\n");
      }
      if (c.complete_ns != 0 || c.state == State::kClosed) ++done;
    }
  }
  return fresh;
}

struct Reopened {
  std::vector<double> ms;  // request -> complete, per stream
  double seconds = 0;      // first request -> last completion
  int incomplete = 0;
};

Reopened Timings(const std::vector<int>& fresh) {
  Reopened r;
  int64_t first = INT64_MAX, last = 0;
  for (int k : fresh) {
    const Conn& c = *conns[static_cast<size_t>(k)];
    if (c.complete_ns == 0) {
      ++r.incomplete;
      continue;
    }
    r.ms.push_back(static_cast<double>(c.complete_ns - c.request_ns) / 1e6);
    first = std::min(first, c.request_ns);
    last = std::max(last, c.complete_ns);
  }
  if (!r.ms.empty()) r.seconds = static_cast<double>(last - first) / 1e9;
  return r;
}

struct Stats {
  int done = 0, lost = 0;
  double p50 = 0, p99 = 0, max = 0;
};

Stats Summarise(size_t from, size_t to, int64_t finished_by = INT64_MAX) {
  Stats s;
  std::vector<double> ms;
  for (size_t i = from; i < to; ++i) {
    const Line& l = lines[i];
    if (!l.measured) continue;
    if (l.done) {
      ms.push_back(static_cast<double>(l.finished - l.posted) / 1e6);
      if (l.finished <= finished_by) ++s.done;
    } else {
      ++s.lost;
    }
  }
  s.p50 = Percentile(ms, 0.5);
  s.p99 = Percentile(ms, 0.99);
  s.max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  return s;
}

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void Usage() {
  std::fprintf(stderr,
               "usage: fanout-client --mode jade|nchan --port P [--rooms R] [--visitors N] [--first-id F]\n"
               "       [--pid PID] [--cpu N] [--latency-lines L] [--seconds D] [--window W] [--parallel C] [--deadline S]\n"
               "       [--resume-share F [--resume-lines M]] [--busy-mark FILE] [--announce] [--room-ports P1,P2,...]\n"
               "jade: room k (0-based) on port P+k+1 (or the k-th of --room-ports), characters F.. with token\n"
               "      100000000+id; --announce: officers' notices posted in room 0, for every room;\n"
               "nchan: one port, channels room0..room{R-1}, publisher /pub?id=, subscriber /sub?id=\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--mode") opt.mode = next();
    else if (a == "--port") opt.port = std::stoi(next());
    else if (a == "--rooms") opt.rooms = std::stoi(next());
    else if (a == "--visitors") opt.visitors = std::stoi(next());
    else if (a == "--first-id") opt.first_id = std::stoi(next());
    else if (a == "--pid") opt.pid = std::stol(next());
    else if (a == "--cpu") opt.cpu = std::stoi(next());
    else if (a == "--latency-lines") opt.latency_lines = std::stoi(next());
    else if (a == "--seconds") opt.seconds = std::stod(next());
    else if (a == "--window") opt.window = std::stoi(next());
    else if (a == "--parallel") opt.parallel = std::stoi(next());
    else if (a == "--deadline") opt.deadline = std::stod(next());
    else if (a == "--dump") opt.dump = true;
    else if (a == "--resume-share") opt.resume_share = std::stod(next());
    else if (a == "--resume-lines") opt.resume_lines = std::stoi(next());
    else if (a == "--busy-mark") opt.busy_mark = next();
    else if (a == "--announce") opt.announce = true;
    else if (a == "--room-ports") {
      std::string list = next();
      for (size_t at = 0; at <= list.size();) {
        size_t comma = std::min(list.find(',', at), list.size());
        opt.room_ports.push_back(std::stoi(list.substr(at, comma - at)));
        at = comma + 1;
      }
    }
    else Usage();
  }
  if (opt.port <= 0 || opt.rooms < 1 || opt.visitors < opt.rooms || (opt.mode != "jade" && opt.mode != "nchan") ||
      (opt.announce && !Jade())) {
    Usage();
  }
  epfd = epoll_create1(EPOLL_CLOEXEC);
  rooms.resize(static_cast<size_t>(opt.rooms));
  conns.reserve(static_cast<size_t>(opt.visitors + opt.rooms * (opt.window + 2)));
  const int64_t start = NowNs();
  const int64_t deadline = start + static_cast<int64_t>(opt.deadline * 1e9);
  auto out_of_time = [&] { return NowNs() > deadline; };

  // Set-up. First every connection: the server accepts while its loop turns are still
  // cheap (it accepts one connection per turn, and a turn with open streams is long).
  long rss_before = ReadRssKb(opt.pid);
  int opened = 0;
  while (connected_count < opt.visitors && failed == 0 && !out_of_time()) {
    while (opened < opt.visitors && opened - connected_count < 500) ConnectReceiver(opened++);
    Poll(10);
  }
  // Then every receiver enters (ours) and opens its stream, C at a time.
  int started = 0;
  int64_t last_sweep = NowNs();
  while (ready_count < opt.visitors && failed == 0 && !out_of_time()) {
    while (started < opt.visitors && started - ready_count < opt.parallel) {
      StartReceiver(*conns[static_cast<size_t>(started++)]);
    }
    Poll(10);
    // The arrivals of later visitors reach every earlier stream (quadratic in a room);
    // reading them in sweeps makes fewer, larger reads.
    if (NowNs() - last_sweep > 20 * kMs) {
      SweepStreams();
      last_sweep = NowNs();
    }
  }
  in_setup = false;
  for (auto& c : conns) {
    if (c->state == State::kStreaming) Watch(*c, false);
  }
  double setup_seconds = static_cast<double>(NowNs() - start) / 1e9;
  // Let the arrival announcements drain before the memory is read.
  int64_t settle_start = NowNs();
  while (failed == 0 && NowNs() - last_byte_ns < 500 * kMs && NowNs() - settle_start < 60 * kSec && !out_of_time()) {
    Poll(50);
  }
  long rss_after = ReadRssKb(opt.pid);

  // Posters: a few keep-alive connections per room for the posts.
  int posters_per_room = opt.window + 2;
  for (int r = 0; r < opt.rooms && failed == 0; ++r) {
    for (int k = 0; k < posters_per_room; ++k) rooms[static_cast<size_t>(r)].posters.push_back(
        Open(Kind::kPoster, r, RoomPort(r)).index);
  }
  if (Jade()) {
    std::vector<int> order;
    for (auto& c : conns) {
      if (c->kind == Kind::kReceiver && c->state == State::kStreaming) order.push_back(c->index);
    }
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return conns[static_cast<size_t>(a)]->ready_ns < conns[static_cast<size_t>(b)]->ready_ns; });
    for (int i : order) rooms[static_cast<size_t>(conns[static_cast<size_t>(i)]->room)].queue.push_back(i);
  }

  // Warm-up, then one line at a time (rooms in turn), each followed by a short pause.
  size_t latency_from = 0, latency_to = 0;
  int warm = std::min(opt.rooms * 2, 10);
  int64_t next_post = NowNs();
  const int64_t warm_until = next_post + kWarmUp;
  int measured = 0;
  for (int k = 0; measured < opt.latency_lines && failed == 0 && !out_of_time();) {
    int64_t now = NowNs();
    bool measuring = k >= warm && now >= warm_until;
    if (now >= next_post && TryPost(opt.announce ? 0 : k % opt.rooms, measuring, now) == Post::kPosted) {
      if (measuring && measured++ == 0) latency_from = lines.size() - 1;
      int64_t posted = now;
      size_t seq = lines.size() - 1;
      while (!lines[seq].done && !lines[seq].lost && failed == 0 && !out_of_time()) {
        Poll(5);
        if (NowNs() - posted > kLineTimeout) ExpireLines(NowNs());
      }
      next_post = NowNs() + 20 * kMs;
      ++k;
    } else {
      Poll(2);
    }
  }
  latency_to = lines.size();
  // Let the posters' answers arrive before the busy phase.
  int64_t pause_until = NowNs() + 200 * kMs;
  while (NowNs() < pause_until) Poll(10);

  // Sustained rate: every room keeps W lines in flight for D seconds.
  size_t busy_from = lines.size();
  double busy_cpu_start = CpuSeconds();
  double server_cpu_start = ReadCpuSeconds(opt.pid);
  auto cpu_start = ReadCpuTicks(opt.cpu);
  uint64_t busy_bytes_start = bytes_received;
  int64_t busy_start = NowNs();
  int64_t busy_end = busy_start + static_cast<int64_t>(opt.seconds * 1e9);
  if (!opt.busy_mark.empty()) {
    if (FILE* mark = std::fopen(opt.busy_mark.c_str(), "w")) std::fclose(mark);
  }
  int64_t last_expire = busy_start;
  while (failed == 0 && !out_of_time()) {
    int64_t now = NowNs();
    if (now >= busy_end) break;
    for (int r = 0; r < (opt.announce ? 1 : opt.rooms); ++r) {
      Room& room = rooms[static_cast<size_t>(r)];
      Post result = Post::kPosted;
      while (room.in_flight < opt.window && (result = TryPost(r, true, now)) == Post::kPosted) {
      }
      bool blocked = room.in_flight < opt.window && result == Post::kNobodyMayPost;
      if (blocked && room.blocked_since == 0) room.blocked_since = now;
      if (!blocked && room.blocked_since != 0) {
        room.blocked_ns += now - room.blocked_since;
        room.blocked_since = 0;
      }
    }
    Poll(1);
    if (now - last_expire > 500 * kMs) {
      ExpireLines(now);
      last_expire = now;
    }
  }
  int64_t busy_stop = NowNs();
  double server_cpu = ReadCpuSeconds(opt.pid) - server_cpu_start;
  auto cpu_stop = ReadCpuTicks(opt.cpu);
  double cpu_total = cpu_stop.second - cpu_start.second;
  double server_cpu_busy = cpu_total > 0 ? (cpu_stop.first - cpu_start.first) / cpu_total : 0;
  double busy_cpu = CpuSeconds() - busy_cpu_start;
  for (auto& room : rooms) {
    if (room.blocked_since != 0) room.blocked_ns += busy_stop - room.blocked_since;
  }
  size_t busy_to = lines.size();
  // Lines still in flight finish (or time out) before the figures are taken.
  int64_t drain_until = NowNs() + kLineTimeout + kSec;
  auto all_settled = [&] {
    for (size_t i = busy_from; i < busy_to; ++i) {
      if (!lines[i].done && !lines[i].lost) return false;
    }
    return true;
  };
  while (!all_settled() && NowNs() < drain_until && failed == 0) {
    Poll(10);
    ExpireLines(NowNs());
  }
  double busy_seconds = static_cast<double>(busy_stop - busy_start) / 1e9;

  // Resume: every k-th receiver loses its stream, the rooms talk on, the streams come back
  // naming their last line; then the same streams are dropped and opened plainly.
  std::vector<int> dropped;
  Reopened resumed, plain;
  if (Jade() && opt.resume_share > 0 && failed == 0) {
    int stride = std::max(1, static_cast<int>(1 / opt.resume_share + 0.5));
    for (auto& c : conns) {  // receiver i is in room i % R
      if (c->kind == Kind::kReceiver && c->state == State::kStreaming && (c->index / opt.rooms) % stride == 0) {
        dropped.push_back(c->index);
      }
    }
    DropStreams(dropped);
    PostWhileAway(opt.resume_lines, deadline);
    std::vector<int> back = Reopen(dropped, true, std::min(deadline, NowNs() + 120 * kSec));
    resumed = Timings(back);
    DropStreams(back);
    plain = Timings(Reopen(back, false, std::min(deadline, NowNs() + 120 * kSec)));
  }

  if (opt.dump) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      std::fprintf(stderr, "%zu room %d posted %.3f s latency %.3f ms first %.3f answer %.3f%s\n", i, l.room,
                   static_cast<double>(l.posted - start) / 1e9, static_cast<double>(l.finished - l.posted) / 1e6,
                   static_cast<double>(l.first - l.posted) / 1e6, static_cast<double>(l.answered - l.posted) / 1e6,
                   l.done ? "" : " (lost)");
    }
  }
  Stats single = Summarise(latency_from, latency_to);
  Stats busy = Summarise(busy_from, busy_to, busy_stop);
  int receivers = 0;
  for (auto& room : rooms) receivers += room.receivers;
  double blocked_share = 0;
  for (auto& room : rooms) blocked_share += static_cast<double>(room.blocked_ns) / 1e9 / busy_seconds;
  blocked_share /= opt.rooms;
  double lines_per_room = busy.done / busy_seconds / opt.rooms;
  double per_stream = receivers > 0 ? static_cast<double>(rss_after - rss_before) * 1024.0 / receivers : 0;

  std::printf(
      "{\"mode\":\"%s\",\"visitors\":%d,\"rooms\":%d,\"receivers\":%d,\"setup_s\":%.2f,"
      "\"rss_before_kb\":%ld,\"rss_after_kb\":%ld,\"rss_per_stream_bytes\":%.0f,"
      "\"latency_lines\":%d,\"latency_lost\":%d,\"latency_p50_ms\":%.3f,\"latency_p99_ms\":%.3f,\"latency_max_ms\":%.3f,"
      "\"window\":%d,\"busy_s\":%.2f,\"busy_lines\":%d,\"busy_lost\":%d,\"lines_per_s_per_room\":%.1f,"
      "\"deliveries_per_s\":%.0f,\"busy_p50_ms\":%.3f,\"busy_p99_ms\":%.3f,\"poster_limited_share\":%.3f,"
      "\"refused_posts\":%d,\"resume_dropped\":%zu,\"resume_missed_lines\":%d,\"replayed_lines\":%d,"
      "\"replayed_per_s\":%.0f,\"resume_p50_ms\":%.3f,\"resume_p99_ms\":%.3f,\"plain_p50_ms\":%.3f,"
      "\"plain_p99_ms\":%.3f,\"replay_duplicates\":%d,\"replay_gaps\":%d,\"resume_incomplete\":%d,"
      "\"client_cpu_share\":%.3f,\"server_cpu_share\":%.3f,\"server_cpu_busy\":%.3f,\"busy_mb_per_s\":%.1f,\"failed\":%d,\"error\":\"",
      opt.mode.c_str(), opt.visitors, opt.rooms, receivers, setup_seconds, rss_before, rss_after, per_stream,
      single.done, single.lost, single.p50, single.p99, single.max, opt.window, busy_seconds, busy.done, busy.lost,
      lines_per_room, busy.done / busy_seconds * (receivers / static_cast<double>(opt.rooms)), busy.p50, busy.p99,
      blocked_share, refused_posts, dropped.size(), rooms[0].missed, replay_lines,
      resumed.seconds > 0 ? replay_lines / resumed.seconds : 0, Percentile(resumed.ms, 0.5),
      Percentile(resumed.ms, 0.99), Percentile(plain.ms, 0.5), Percentile(plain.ms, 0.99), replay_duplicates,
      replay_gaps, resumed.incomplete + plain.incomplete, busy_cpu / busy_seconds, server_cpu / busy_seconds, server_cpu_busy,
      static_cast<double>(bytes_received - busy_bytes_start) / 1e6 / busy_seconds, failed);
  for (char ch : first_error) {
    if (ch == '"' || ch == '\\') std::putchar('\\');
    std::putchar(ch >= 0x20 && ch < 0x7f ? ch : '?');
  }
  std::printf("\"}\n");
  return failed == 0 && !out_of_time() ? 0 : 1;
}
