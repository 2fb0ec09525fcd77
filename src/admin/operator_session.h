// Who may use the administration port and who is using it: the address rule of EnabledIP,
// the host names it answers to, the one operator session of the service (a random token in
// its own cookie, bound to the address of the login, ending after a while) and the form
// token that every state-changing request carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/request.h"

namespace jade {

// The operators' session cookie; the game's own cookies (ID, Pwd, Rnd) live on the same host.
inline constexpr const char* kAdminCookie = "AdminToken";
// The hidden field of every form that changes something.
inline constexpr const char* kFormTokenField = "FormToken";

// An address is admitted when EnabledIP lists its network as a.b.c.* (";"-separated);
// with EnabledIP empty only loopback is.
bool IsAdmittedAddress(std::string_view enabled_ip, std::string_view peer_address);

// Whether the service answers a request naming this Host (its port, if any, is ignored): an
// address that EnabledIP admits, "localhost", or a name or address of AdminHosts (comma- or
// ";"-separated; letters in any case). A page of a foreign name that resolves to this machine
// (DNS rebinding) names its own host and is refused; so is a request without Host.
bool IsAdmittedHost(std::string_view enabled_ip, std::string_view admin_hosts, std::string_view host_header);

// The one operator session; a login replaces it, a logout ends it, and it lapses after
// kIdleSeconds without a request or kLongestSeconds in all (times in seconds of the game's clock).
struct OperatorSession {
  static constexpr int64_t kIdleSeconds = 30 * 60;
  static constexpr int64_t kLongestSeconds = 12 * 3600;

  int operator_id = 0;
  std::string address;     // of the login; "" = nobody is logged in
  std::string token;       // the session cookie's value
  std::string form_token;  // the hidden field of the session's forms
  int64_t opened_at = 0;
  int64_t last_request_at = 0;

  bool Active() const { return !address.empty(); }
  bool Lapsed(int64_t now) const {
    return now - last_request_at >= kIdleSeconds || now - opened_at >= kLongestSeconds;
  }
  // A request of the logged-in operator: from the login's address with the session cookie.
  bool Admits(const HttpRequest& request) const;
  // ... and carrying the session's form token in its form.
  bool FormTokenMatches(const HttpRequest& request) const;
  // A fresh session for a login at now; the tokens are random (128 bits each).
  static OperatorSession Open(int operator_id, const std::string& address, int64_t now);
};

// The header line that sets the session cookie ("" ends it): HttpOnly, and SameSite=Strict so
// that no request started by another site carries it.
std::string SessionCookie(std::string_view token);

// The hidden input that carries the form token in a form of the session.
std::string FormTokenInput(const OperatorSession& session);

}  // namespace jade
