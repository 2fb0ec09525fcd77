// Failed password checks per address: ten within a minute shut that address out of every
// password form for the next minute, so that a password cannot be guessed by the thousand.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace jade {

inline constexpr const char* kTooManyFailures = "密码错误次数太多，请一分钟后再试。";

class LoginThrottle {
 public:
  static constexpr int kMaxFailures = 10;
  static constexpr int64_t kWindowSeconds = 60;

  // Whether password forms from the address are refused at the time now (unix seconds).
  bool Refuses(const std::string& address, int64_t now) const;
  void Failed(const std::string& address, int64_t now);

 private:
  struct Record {
    int64_t first = 0;          // the first failure of the current window
    int failures = 0;
    int64_t refused_until = 0;
  };
  void ForgetOld(int64_t now);
  std::unordered_map<std::string, Record> records_;
};

}  // namespace jade
