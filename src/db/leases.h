// Leases: what exactly one process of a site may do at a time (serve room 2, own the
// auction) is held by a row of jade_lease with its holder, an expiry and a fencing number.
// The holder renews it well before it runs out; a process that died leaves a lease that
// runs out, after which another may take it, with a higher number. Times are the
// database's own clock, so that processes on machines with different clocks agree.
// PostgreSQL only: with SQLite there is one process, which holds everything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jade {

class Database;

struct Lease {
  std::string name;    // "room 2"
  std::string holder;  // "host:pid"
  int64_t fence = 0;   // grows with every new holder
};

// Who holds a lease that could not be taken, and for how long yet.
struct LeaseHolder {
  std::string holder;
  double seconds_left = 0;
};

class Leases {
 public:
  explicit Leases(Database& db) : db_(db) {}

  // Takes name for holder for seconds when it is free or has run out; else says who holds it.
  std::optional<Lease> Take(const std::string& name, const std::string& holder, int seconds,
                            LeaseHolder* current = nullptr);
  // Extends the lease by seconds from now; false when it has passed to another holder (or
  // ran out and was taken). A failing database throws: the lease is not lost for that.
  bool Renew(const Lease& lease, int seconds);
  // Gives the lease up (a clean stop), so that another process need not wait it out.
  void Release(const Lease& lease);
  // Inside a transaction, before a write that only the holder may make: whether the lease is
  // still the one taken (name, holder and fence); its row stays locked to the end of the
  // transaction, so that no other process takes it meanwhile. False: the caller rolls back.
  bool StillHeld(const Lease& lease);

 private:
  Database& db_;
};

// SQL for now, in seconds since 1970, on the database's own clock.
std::string DbNowSeconds(const Database& db);

// How far the database's clock is ahead of this machine's, in microseconds (PostgreSQL):
// the middle of the round trip against the server's clock_timestamp().
int64_t DatabaseClockOffsetMicros(Database& db);

// This process as a lease holder: the machine's name and the process ID.
std::string ThisProcessHolder();

}  // namespace jade
