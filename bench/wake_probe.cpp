// How long this machine takes to wake a sleeping thread on another CPU, with nothing else
// to do: a byte goes from a thread on the load CPU to one on the server CPU and back, every
// 20 ms. A round trip here takes a fraction of a millisecond when the host is quiet; on a
// shared virtual machine the host may keep the sleeping CPU waiting for milliseconds, and
// that wait lands on any server that sleeps between requests. The fan-out table is read against it.
//
//   wake-probe [--server-cpu N] [--load-cpu N] [--seconds S]
//
// Prints one JSON object: round trips, p50, p99, max (ms) and the share over 2 ms.
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
  int server_cpu = 0, load_cpu = 1;
  double seconds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--server-cpu") server_cpu = std::atoi(argv[i + 1]);
    else if (a == "--load-cpu") load_cpu = std::atoi(argv[i + 1]);
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: wake-probe [--server-cpu N] [--load-cpu N] [--seconds S]\n");
      return 2;
    }
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  pid_t echo = fork();
  if (echo == 0) {
    close(pair[0]);
    Pin(server_cpu);
    char byte;
    while (read(pair[1], &byte, 1) == 1) {
      if (write(pair[1], &byte, 1) != 1) break;
    }
    _exit(0);
  }
  close(pair[1]);
  Pin(load_cpu);
  std::vector<double> trips;
  double start = NowMs();
  while (NowMs() - start < seconds * 1000) {
    char byte = 'x';
    double sent = NowMs();
    if (write(pair[0], &byte, 1) != 1 || read(pair[0], &byte, 1) != 1) break;
    trips.push_back(NowMs() - sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(pair[0]);
  waitpid(echo, nullptr, 0);
  size_t slow = static_cast<size_t>(std::count_if(trips.begin(), trips.end(), [](double t) { return t > 2; }));
  std::printf("{\"trips\":%zu,\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f,\"over_2ms_share\":%.3f}\n",
              trips.size(), Percentile(trips, 0.5), Percentile(trips, 0.99),
              trips.empty() ? 0 : *std::max_element(trips.begin(), trips.end()),
              trips.empty() ? 0 : static_cast<double>(slow) / static_cast<double>(trips.size()));
  return trips.empty() ? 1 : 0;
}
