// Runs the real jade-server binary in a site directory and reads what it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace jade::test {

struct ProcessResult {
  int exit_status = -1;  // -1: did not end in time (it was killed)
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs the binary to its end (init-db, or a start that must fail).
ProcessResult RunServerCommand(const std::string& site_dir, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A port p such that p .. p + count - 1 (count at most 16) are free and no other test of the
// run gets them while this process lives.
int FreePortRange(int count);

class ServerProcess {
 public:
  // Starts jade-server --headless --base-port port in site_dir, with more arguments after.
  ServerProcess(const std::string& site_dir, int base_port, const std::vector<std::string>& more = {});
  ~ServerProcess();  // stops the server if it still runs

  // Reads standard output until a line contains text; false on timeout or exit.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const std::string& Output() const { return out_; }
  // SIGTERM, then waits; the exit status (-1 when it had to be killed).
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for an exit already on its way (a signal sent by the test itself).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_;
  std::string out_;
};

// A socket connected to destination:port (a loopback address), from the local address source
// if one is given (127.0.0.2 and so on: another peer of the same machine), or -1 when that fails.
int ConnectLoopback(int port, const std::string& source = "", const std::string& destination = "127.0.0.1");
// Connects to 127.0.0.1:port; true when the connection is accepted.
bool CanConnect(int port);
// The IPv4 address a socket of this machine listens on at the port, as the kernel lists it
// in /proc/net/tcp ("0100007F" is 127.0.0.1, "00000000" every address); "" when none listens.
std::string ListeningAddress(int port);

}  // namespace jade::test
