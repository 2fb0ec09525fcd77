// The limits against bad or hostile clients, one set for every HTTP service of the process.
// Each is named after its key in jade.ini: the game's settings carry them and hand them on,
// so that an operator's reload changes them at once. A client over a limit is disconnected,
// but for the receive rate, which holds it back.
#pragma once

#include <string>

namespace jade {

struct HttpLimits {
  int MaxRequestHead = 8192;             // bytes of request line and headers
  int RequestHeadTimeout = 20;           // seconds to complete a request head
  int MaxPostBody = 65536;               // bytes of a POST body
  int MaxSayBody = 4096;                 // bytes of a chat line (Say.xsl)
  int IdleTimeout = 75;                  // seconds a connection that is not a push stream may idle
  int MaxConnectionsPerAddress = 256;    // open connections per peer address and port
  int NetBarConnectionsPerAddress = 1024;  // the same for an address on the net-bar list
  int MaxConnections = 0;                // open connections on all ports; 0 = the descriptor limit less a reserve
  int MaxSendQueue = 1048576;            // bytes queued for a slow reader before it is dropped
  int ReceiveRatePerAddress = 16384;     // KiB a second one address may send; beyond, its reads pause (0 = none)
  // Proxies in front of the server (";"- or ","-separated addresses and a.b.c.* prefixes): a
  // request from one is from the client it names in X-Forwarded-For, and the limits per
  // connection above never hold its own address back. "" = no proxy.
  std::string TrustedProxies;
};

// The kernel's send buffer of a push stream: small, so that a stream whose reader does not
// read meets MaxSendQueue soon instead of parking megabytes in the kernel first.
inline constexpr int kPushStreamKernelBuffer = 64 * 1024;

}  // namespace jade
