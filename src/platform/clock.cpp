/*
 * Reads the host's clock and converts between Unix seconds, civil times and day numbers. The
 * present goes through local time, while the way back from a day number uses UTC so that no zone
 * shift is applied twice.
 */
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace jade {

namespace {

CivilTime FromTm(const std::tm& tm) {
  return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count to the year before, which puts the leap day at a year's end.
  // 1970-01-01 becomes year 1969 with doy 306, and the result is 719468 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr int64_t kDaysFrom1899To1970 = 25569;

}  // namespace

int64_t Clock::NowMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double Clock::NowDayNumber() const {
  int64_t micros = NowMicros();
  CivilTime t = LocalTime(micros / 1000000);
  // LocalTime works in whole seconds, so the microseconds it drops are added back as a part of a
  // day.
  return DayNumber(t) + static_cast<double>(micros % 1000000) / 86400e6;
}

CivilTime Clock::LocalTime(int64_t unix_seconds) {
  std::time_t tt = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return FromTm(tm);
}

CivilTime Clock::UtcTime(int64_t unix_seconds) {
  std::time_t tt = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return FromTm(tm);
}

double DayNumber(const CivilTime& t) {
  int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDaysFrom1899To1970;
  return static_cast<double>(days) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

CivilTime CivilFromDayNumber(double day_number) {
  // Through Unix seconds, which gmtime turns into a civil date without any time zone.
  double seconds = (day_number - kDaysFrom1899To1970) * 86400.0;
  // Rounds because a fraction of a day is rarely exact in a double; cutting could show 11:59:59
  // for noon.
  return Clock::UtcTime(static_cast<int64_t>(std::llround(seconds)));
}

std::string ShortDateText(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string LongTimeText(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string DateTimeText(const CivilTime& t) { return ShortDateText(t) + " " + LongTimeText(t); }

int Random::Below(int n) {
  // Without this the distribution would get an upper bound below its lower one.
  if (n < 1) return 0;
  return static_cast<int>(std::uniform_int_distribution<int64_t>(0, n - 1)(engine_));
}

}  // namespace jade
