#include "e2e/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace jade::test {

namespace {

using Clock = std::chrono::steady_clock;

// The caller owns the two returned descriptors and must close them. Trouble after the fork cannot
// be thrown to the caller; it appears as exit status 127.
pid_t Spawn(const std::string& site_dir, const std::vector<std::string>& args, int* out_fd, int* err_fd) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of other children. A second server holding a write
  // end would keep the first one's pipe from ever reaching end of file.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The duplicates made by dup2 do not carry the close-on-exec flag, so standard output and
    // error survive the exec.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
    // inherited from the test program.
    if (chdir(site_dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string binary = JADE_SERVER_BINARY;
    argv.push_back(binary.data());
    // execv wants writable strings. The copy is complete before pointers into it are taken, so
    // none of them can move.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The parent must give up its write ends, or its reads would never see end of file.
  close(out[1]);
  close(err[1]);
  *out_fd = out[0];
  *err_fd = err[0];
  return pid;
}

// Reads what is available within the deadline; false at end of file.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Running out of time also gives true, so callers have to check the clock themselves.
  if (left <= 0) return true;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// Looks every 10 ms. A normal exit gives its own status, death by a signal gives 128 plus its
// number (SIGTERM, 15, gives 143). Past the deadline the child is killed and still waited for, so
// that no zombie is left.
int WaitExit(pid_t pid, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Tries a bind on all addresses, which fails if the port is in use on any of them. The socket is
// closed again at once, so the port is not reserved.
bool PortFree(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

ProcessResult RunServerCommand(const std::string& site_dir, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout) {
  int out_fd, err_fd;
  pid_t pid = Spawn(site_dir, args, &out_fd, &err_fd);
  ProcessResult result;
  auto deadline = Clock::now() + timeout;
  bool out_open = true, err_open = true;
  // Both pipes are read in step. Draining one first could hang: a child blocked on the other, full
  // pipe would never finish.
  while ((out_open || err_open) && Clock::now() < deadline) {
    // poll skips negative descriptors, so a stream that has ended no longer wakes the loop.
    pollfd fds[2] = {{out_open ? out_fd : -1, POLLIN, 0}, {err_open ? err_fd : -1, POLLIN, 0}};
    poll(fds, 2, 50);
    char buf[4096];
    // A hangup can be reported without data. The read then returns 0, which marks the stream as
    // ended.
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) {
      ssize_t n = read(out_fd, buf, sizeof buf);
      if (n <= 0) out_open = false; else result.out.append(buf, n);
    }
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = read(err_fd, buf, sizeof buf);
      if (n <= 0) err_open = false; else result.err.append(buf, n);
    }
  }
  // The same deadline covers reading and exit, so the timeout bounds the whole call.
  result.exit_status = WaitExit(pid, deadline);
  close(out_fd);
  close(err_fd);
  return result;
}

int FreePortRange(int count) {
  // Tests run side by side, and the browser walks beside them: a free port checked here can be
  // bound by another test before our server binds it. So ports go out in blocks, each held by a
  // lock on a file named after it for as long as the holding process lives (run.sh does the same).
  constexpr int kBlock = 16, kBlocks = 1250;  // 10000 .. 30000, below the ephemeral ports
  if (count > kBlock) throw std::invalid_argument("a port range fits one block");
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/jade-test-ports";
  mkdir(dir.c_str(), 0777);
  std::random_device rd;
  for (int attempt = 0; attempt < 400; ++attempt) {
    int block = static_cast<int>(rd() % kBlocks);
    int fd = open((dir + "/" + std::to_string(block)).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) { close(fd); continue; }
    int base = 10000 + block * kBlock;
    bool all = true;
    for (int p = base; p < base + count && all; ++p) all = PortFree(p);
    if (!all) { close(fd); continue; }
    // Held until the process ends; a whole suite run in one process lets go of its oldest.
    static std::deque<int> held;
    held.push_back(fd);
    if (held.size() > 8) { close(held.front()); held.pop_front(); }
    return base;
  }
  throw std::runtime_error("no free port range");
}

ServerProcess::ServerProcess(const std::string& site_dir, int base_port, const std::vector<std::string>& more)
    : port_(base_port) {
  int err_fd;
  std::vector<std::string> args = {"--headless", "--base-port", std::to_string(base_port)};
  args.insert(args.end(), more.begin(), more.end());
  pid_ = Spawn(site_dir, args, &out_fd_, &err_fd);
  // Standard error goes to the test's own, where a failure is worth seeing.
  std::thread([err_fd] {
    char buf[1024];
    ssize_t n;
    while ((n = read(err_fd, buf, sizeof buf)) > 0) (void)!write(STDERR_FILENO, buf, n);
    close(err_fd);
  }).detach();
}

ServerProcess::~ServerProcess() {
  // Stop comes before the close, because Wait still reads the last output from the pipe.
  if (pid_ > 0) Stop();
  if (out_fd_ >= 0) close(out_fd_);
}

// Searches everything read since the start, so a text already printed succeeds at once. To wait
// for a new event, choose a message that has not appeared before.
bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (out_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    if (!ReadSome(out_fd_, out_, deadline)) return out_.find(text) != std::string::npos;
  }
  return true;
}

int ServerProcess::Stop(std::chrono::milliseconds timeout) {
  // The guard matters: kill with pid -1 would signal every process this user may signal.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  return Wait(timeout);
}

int ServerProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  int status = WaitExit(pid_, Clock::now() + timeout);
  // The process has been reaped and its number may be given to another, so it is forgotten. A
  // second Stop or the destructor then does nothing to it.
  pid_ = -1;
  // Whatever it printed on the way out.
  while (ReadSome(out_fd_, out_, Clock::now() + std::chrono::milliseconds(50))) {
    // Goes on only while something is waiting, so a pipe held open by another process cannot keep
    // this loop running in silence.
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  return status;
}

int ConnectLoopback(int port, const std::string& source, const std::string& destination) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, destination.c_str(), &addr.sin_addr) != 1) {
    close(fd);
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

std::string ListeningAddress(int port) {
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.ends_with(port_hex)) return local.substr(0, local.find(':'));  // 0A: listening
  }
  return "";
}

bool CanConnect(int port) {
  int fd = ConnectLoopback(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

}  // namespace jade::test
