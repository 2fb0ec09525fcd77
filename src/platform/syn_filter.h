// Connection attempts from listed IPv4 addresses dropped in the kernel, before they are
// accepted: a classic BPF program on the listening socket drops every packet whose source
// is listed, so a flood of connects from them costs the process nothing (their clients
// wait out their own retransmissions). Connections already accepted are not touched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jade {

constexpr size_t kMaxDroppedAddresses = 1000;

// Replaces the socket's list; an empty list removes the filter. Texts that are not dotted
// IPv4 addresses are skipped, and past kMaxDroppedAddresses the rest are let through.
// False when the kernel refused the program.
bool DropConnectsFrom(int listening_socket, const std::vector<std::string>& addresses);

}  // namespace jade
