// Failed password checks per address: ten within a minute shut that address out of every
// password form for the next minute, so that a password cannot be guessed by the thousand.
// The failures are counted in the site's table (site_lists.h), so that the game's login,
// the other password forms and the operators' login count as one on every process.
#pragma once

#include <cstdint>
#include <string>

namespace jade {

class Database;

inline constexpr const char* kTooManyFailures = "密码错误次数太多，请一分钟后再试。";

class LoginThrottle {
 public:
  static constexpr int kMaxFailures = 10;
  static constexpr int64_t kWindowSeconds = 60;

  explicit LoginThrottle(Database& db) : db_(db) {}
  // Whether password forms from the address are refused at the time now (unix seconds).
  bool Refuses(const std::string& address, int64_t now) const;
  void Failed(const std::string& address, int64_t now);
  // At housekeeping: the records with nothing left to count go.
  void ForgetSpent(int64_t now);

 private:
  Database& db_;
};

}  // namespace jade
