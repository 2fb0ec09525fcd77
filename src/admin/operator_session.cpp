#include "admin/operator_session.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "http/forwarded.h"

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

namespace {

// The host of a Host header: "[::1]:5060" gives "::1", "ops.example.com:5060" gives the name.
std::string_view HostName(std::string_view header) {
  if (header.starts_with('[')) {
    size_t close = header.find(']');
    return close == std::string_view::npos ? std::string_view() : header.substr(1, close - 1);
  }
  return header.substr(0, header.find(':'));
}

bool ListsName(std::string_view names, std::string_view name) {
  std::vector<std::string_view> entries = ListEntries(names, ",;");
  return std::any_of(entries.begin(), entries.end(), [&](std::string_view e) { return EqualsIgnoringCase(e, name); });
}

// An IPv4 address in dotted form or an IPv6 one: what no name server answers for.
bool IsAddressLiteral(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // only an IPv6 address has one here
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(c); });
}

}  // namespace

bool IsAdmittedHost(std::string_view enabled_ip, std::string_view admin_hosts, std::string_view host_header) {
  std::string_view host = HostName(host_header);
  if (host.empty()) return false;
  if (IsAddressLiteral(host) && IsAdmittedAddress(enabled_ip, host)) return true;
  return EqualsIgnoringCase(host, "localhost") || ListsName(admin_hosts, host);
}

bool OperatorSession::Admits(const HttpRequest& request) const {
  return Active() && request.peer_address == address &&
         SameSecret(token, GetCookieValue(request.cookies, kAdminCookie));
}

bool OperatorSession::FormTokenMatches(const HttpRequest& request) const {
  return SameSecret(form_token, GetFormValue(request.Form(), kFormTokenField));
}

OperatorSession OperatorSession::Open(int operator_id, const std::string& address, int64_t now) {
  return {operator_id, address, RandomToken(), RandomToken(), now, now};
}

std::string SessionCookie(std::string_view token) {
  // The token is hex digits (or nothing): it cannot end the header line.
  return "\r\nSet-Cookie: " + std::string(kAdminCookie) + "=" + std::string(token) + "; path=/; SameSite=Strict; HttpOnly";
}

std::string FormTokenInput(const OperatorSession& session) {
  return std::string("<input type=hidden name=") + kFormTokenField + " value='" + session.form_token + "'>";
}

}  // namespace jade
