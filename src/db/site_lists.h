// The lists and limits of a site, kept in tables so that all its processes keep one of each
// and not one apiece: the banned addresses, the allied net bars logged in, the addresses
// that registered lately, the thieves who stole lately, and the failures that throttle an
// address. Times are the game clock's seconds since 1970. Each write is one statement that
// holds when two processes race (a unique key or a compare-and-set), so none needs a lock.
//
//   BanTable(db).Add(address, by);   NetBarList(db).Move(old, now);   ThiefList(db).Record(id);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jade {

class Database;

// The banned addresses: at most kSlots at a time, each in a slot that a lifted ban frees.
class BanTable {
 public:
  static constexpr int kSlots = 30;
  struct Entry {
    int slot = 0;
    std::string address;
    std::string banned_by;  // who and when
  };
  explicit BanTable(Database& db) : db_(db) {}
  std::vector<Entry> Entries();  // by slot
  // Bans address in the first free slot; false when every slot is taken.
  bool Add(const std::string& address, const std::string& banned_by);
  // Frees every slot of address; how many there were.
  long long Lift(const std::string& address);
  void Clear();

 private:
  Database& db_;
};

// The addresses of the allied net bars that logged in, in the order they came.
class NetBarList {
 public:
  explicit NetBarList(Database& db) : db_(db) {}
  std::vector<std::string> Addresses();
  // A net bar that logged in from before now logs in from now: its entry is replaced, or
  // (before unknown) now is added.
  void Move(const std::string& before, const std::string& now);
  void Clear();

 private:
  Database& db_;
};

// The addresses that registered lately.
class RegistrationList {
 public:
  explicit RegistrationList(Database& db) : db_(db) {}
  bool Contains(const std::string& address);
  // Puts address on the list; false when it is there already (also when another process
  // put it there a moment ago).
  bool Claim(const std::string& address);
  void ForgetOldest();
  std::vector<std::string> Addresses();  // oldest first
  void Clear();

 private:
  Database& db_;
};

// The IDs of the last kCapacity thieves who stole successfully, oldest first.
class ThiefList {
 public:
  static constexpr size_t kCapacity = 5;
  explicit ThiefList(Database& db) : db_(db) {}
  void Record(int id);
  bool Contains(int id);
  // Takes id off the list; false when it was not on it (another constable was quicker).
  bool Remove(int id);
  std::vector<int> Ids();
  void Clear();

 private:
  Database& db_;
};

// Failures of one kind per address ("login", "session").
struct ThrottleRecord {
  int64_t window_start = 0;  // the first failure of the current window
  int failures = 0;
  int64_t refused_until = 0;
  bool operator==(const ThrottleRecord&) const = default;
};

class ThrottleTable {
 public:
  ThrottleTable(Database& db, std::string kind) : db_(db), kind_(std::move(kind)) {}
  ThrottleRecord Read(const std::string& address);  // all zero when none
  // The record of address becomes step(record), read and written again when another
  // process changed it in between; what step made of it.
  ThrottleRecord Update(const std::string& address, const std::function<ThrottleRecord(ThrottleRecord)>& step);
  // The addresses refused after now, with until when.
  std::vector<std::pair<std::string, int64_t>> RefusedAfter(int64_t now);
  // Records with nothing left to count at now (their window of window_seconds over, their
  // refusal ended) are as good as none: they go.
  void ForgetSpent(int64_t now, int64_t window_seconds);

 private:
  Database& db_;
  std::string kind_;
};

}  // namespace jade
