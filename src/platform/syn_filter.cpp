#include "platform/syn_filter.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <sys/socket.h>

#include <cerrno>

namespace jade {

namespace {

sock_filter Statement(uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; }
sock_filter Jump(uint16_t code, uint32_t k, uint8_t if_true, uint8_t if_false) {
  return sock_filter{code, if_true, if_false, k};
}

}  // namespace

bool DropConnectsFrom(int listening_socket, const std::vector<std::string>& addresses) {
  // The packet's source address, from the IP header (a TCP socket's filter sees the
  // packet from its TCP header on), then per listed address: equal -> drop, else skip on.
  std::vector<sock_filter> program{Statement(BPF_LD | BPF_W | BPF_ABS, SKF_NET_OFF + 12)};
  for (const std::string& address : addresses) {
    in_addr parsed{};
    if ((program.size() - 1) / 2 >= kMaxDroppedAddresses) break;
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) continue;
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, ntohl(parsed.s_addr), 0, 1));
    program.push_back(Statement(BPF_RET | BPF_K, 0));
  }
  if (program.size() == 1) {
    int unused = 0;
    int result = setsockopt(listening_socket, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
    return result == 0 || errno == ENOENT;  // ENOENT: there was none
  }
  program.push_back(Statement(BPF_RET | BPF_K, 0xffffffff));  // everyone else: the whole packet
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return setsockopt(listening_socket, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
}

}  // namespace jade
