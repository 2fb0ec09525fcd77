// The game's clock and random generator. Every part of the game takes the time and
// its random numbers from here, so that tests can pin both.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace jade {

struct CivilTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since 1970-01-01 UTC: the machine's time, moved by the offset set.
  virtual int64_t NowMicros() const;
  // The processes of a site compare times (locks, windows, days) on one clock, the
  // database's: the machine's clock is moved by the difference measured to it.
  void SetOffsetMicros(int64_t offset) { offset_micros_ = offset; }
  int64_t OffsetMicros() const { return offset_micros_; }
  // The machine's own time, unmoved.
  static int64_t MachineMicros();

  int64_t NowSeconds() const { return NowMicros() / 1000000; }
  CivilTime NowLocal() const { return LocalTime(NowSeconds()); }
  // Local date-time as a day number: days since 1899-12-30, time of day as the fraction.
  double NowDayNumber() const;

  static CivilTime LocalTime(int64_t unix_seconds);
  static CivilTime UtcTime(int64_t unix_seconds);

 private:
  std::atomic<int64_t> offset_micros_{0};  // the password threads read the clock too
};

// A clock that stands still until a test moves it.
class FixedClock : public Clock {
 public:
  explicit FixedClock(int64_t unix_seconds = 0) : micros_(unix_seconds * 1000000) {}
  int64_t NowMicros() const override { return micros_; }
  void Set(int64_t unix_seconds) { micros_ = unix_seconds * 1000000; }
  void Advance(int64_t seconds) { micros_ += seconds * 1000000; }

 private:
  int64_t micros_;
};

// The host's short date ("2026-12-12") and long time ("21:05:03") formats.
std::string ShortDateText(const CivilTime& t);
std::string LongTimeText(const CivilTime& t);
// Short date, a blank, long time: the form of every game log line.
std::string DateTimeText(const CivilTime& t);

// Day number of a civil date-time (days since 1899-12-30), and back (to the second).
double DayNumber(const CivilTime& t);
CivilTime CivilFromDayNumber(double day_number);

// A stored day number as operators read and type it: "2026-12-14 22:10" (to the minute);
// 0, the column's "never", is "". The text back to a day number: a date, optionally with
// hours and minutes (and seconds); "" is 0; nullopt for anything else.
std::string DayNumberText(double day_number);
std::optional<double> DayNumberFromText(std::string_view text);

// Seedable pseudo-random numbers for the game rules (not for secrets).
class Random {
 public:
  explicit Random(uint64_t seed = std::random_device{}()) : engine_(seed) {}
  void Seed(uint64_t seed) { engine_.seed(seed); }
  // A whole number 0 .. n - 1; 0 when n < 1.
  int Below(int n);

 private:
  std::mt19937_64 engine_;
};

}  // namespace jade
