/*
 * Decides which addresses the administration port admits and whether a request belongs to the
 * logged-in operator. The address rule looks only at EnabledIP and the peer address and needs no
 * session. Open fills a session with two independent random tokens: one goes out through
 * SessionCookie and is compared in Admits, the other goes out through FormTokenInput and is
 * compared in FormTokenMatches. FormTokenMatches looks at neither the address nor the cookie, so
 * it complements Admits and cannot replace it.
 */
#include "admin/operator_session.h"

#include <sodium.h>

namespace jade {

namespace {

bool IsLoopback(std::string_view address) { return address.starts_with("127.") || address == "::1"; }

// The network of an address as EnabledIP writes it: 10.1.2.3 becomes 10.1.2.*.
std::string MaskedAddress(std::string_view address) {
  size_t dot = address.rfind('.');
  if (dot == std::string_view::npos) return "";
  return std::string(address.substr(0, dot + 1)) + "*";
}

// 16 random bytes become 32 hex digits; the buffer holds 33 characters because sodium_bin2hex also
// writes the ending zero.
std::string RandomToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// An empty a matches nothing, so a session without tokens accepts no request, not even one with an
// empty field. sodium_memcmp needs equal lengths and takes the same time wherever the bytes
// differ.
bool SameSecret(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool IsAdmittedAddress(std::string_view enabled_ip, std::string_view peer_address) {
  if (enabled_ip.empty()) return IsLoopback(peer_address);
  std::string masked = MaskedAddress(peer_address);
  if (masked.empty()) return false;
  // The added semicolons make only whole entries match: 10.1.2.* is not found inside an entry
  // 110.1.2.*, and the first and last entries need no special case.
  std::string nets = ";" + std::string(enabled_ip) + ";";
  return nets.find(";" + masked + ";") != std::string::npos;
}

bool OperatorSession::Admits(const HttpRequest& request) const {
  return Active() && request.peer_address == address &&
         SameSecret(token, GetCookieValue(request.cookies, kAdminCookie));
}

bool OperatorSession::FormTokenMatches(const HttpRequest& request) const {
  return SameSecret(form_token, GetFormValue(request.Form(), kFormTokenField));
}

OperatorSession OperatorSession::Open(int operator_id, const std::string& address) {
  return {operator_id, address, RandomToken(), RandomToken()};
}

std::string SessionCookie(std::string_view token) {
  // The token is hex digits (or nothing): it cannot end the header line.
  return "\r\nSet-Cookie: " + std::string(kAdminCookie) + "=" + std::string(token) + "; path=/; SameSite=Strict; HttpOnly";
}

std::string FormTokenInput(const OperatorSession& session) {
  return std::string("<input type=hidden name=") + kFormTokenField + " value='" + session.form_token + "'>";
}

}  // namespace jade
