#include "db/site_lists.h"

#include <algorithm>

#include "db/database.h"

namespace jade {

namespace {

// Writes that lost a race with another process are tried again, this many times in all.
constexpr int kRaceAttempts = 8;

std::vector<std::string> TextColumn(ResultSet rows) {
  std::vector<std::string> texts;
  for (; !rows.Eof(); rows.Next()) texts.push_back(rows.Text(size_t{0}));
  return texts;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Bans

std::vector<BanTable::Entry> BanTable::Entries() {
  std::vector<Entry> entries;
  for (auto rows = db_.Query("select Slot,Address,BannedBy from jade_ban order by Slot"); !rows.Eof(); rows.Next()) {
    entries.push_back({rows.Int(size_t{0}), rows.Text(size_t{1}), rows.Text(size_t{2})});
  }
  return entries;
}

bool BanTable::Add(const std::string& address, const std::string& banned_by) {
  for (int attempt = 0; attempt < kRaceAttempts; ++attempt) {
    std::vector<bool> taken(kSlots, false);
    for (const Entry& e : Entries()) {
      if (e.slot >= 0 && e.slot < kSlots) taken[static_cast<size_t>(e.slot)] = true;
    }
    auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) return false;
    int slot = static_cast<int>(free - taken.begin());
    if (db_.Execute("insert into jade_ban(Slot,Address,BannedBy) values(?,?,?) on conflict (Slot) do nothing",
                    {slot, address, banned_by}) > 0) {
      return true;
    }
  }
  return false;
}

long long BanTable::Lift(const std::string& address) {
  return db_.Execute("delete from jade_ban where Address=?", {address});
}

void BanTable::Clear() { db_.Execute("delete from jade_ban"); }

// ---------------------------------------------------------------------------------------
// Net bars

std::vector<std::string> NetBarList::Addresses() {
  return TextColumn(db_.Query("select Address from jade_net_bar order by Seq"));
}

void NetBarList::Move(const std::string& before, const std::string& now) {
  long long moved = db_.Execute(
      "update jade_net_bar set Address=? where Seq=(select min(Seq) from jade_net_bar where Address=?)", {now, before});
  if (moved == 0) db_.Execute("insert into jade_net_bar(Address) values(?)", {now});
}

void NetBarList::Clear() { db_.Execute("delete from jade_net_bar"); }

// ---------------------------------------------------------------------------------------
// Registrations

bool RegistrationList::Contains(const std::string& address) {
  return !db_.Query("select Seq from jade_registration where Address=? LIMIT 1", {address}).Eof();
}

bool RegistrationList::Claim(const std::string& address) {
  return db_.Execute("insert into jade_registration(Address) values(?) on conflict (Address) do nothing", {address}) > 0;
}

void RegistrationList::ForgetOldest() {
  db_.Execute("delete from jade_registration where Seq=(select min(Seq) from jade_registration)");
}

std::vector<std::string> RegistrationList::Addresses() {
  return TextColumn(db_.Query("select Address from jade_registration order by Seq"));
}

void RegistrationList::Clear() { db_.Execute("delete from jade_registration"); }

// ---------------------------------------------------------------------------------------
// Thieves

void ThiefList::Record(int id) {
  if (db_.Execute("insert into jade_thief(ID) values(?) on conflict (ID) do nothing", {id}) == 0) return;
  db_.Execute("delete from jade_thief where Seq not in (select Seq from jade_thief order by Seq desc LIMIT ?)",
              {static_cast<int>(kCapacity)});
}

bool ThiefList::Contains(int id) { return !db_.Query("select Seq from jade_thief where ID=? LIMIT 1", {id}).Eof(); }

bool ThiefList::Remove(int id) { return db_.Execute("delete from jade_thief where ID=?", {id}) > 0; }

std::vector<int> ThiefList::Ids() {
  std::vector<int> ids;
  for (auto rows = db_.Query("select ID from jade_thief order by Seq"); !rows.Eof(); rows.Next()) {
    ids.push_back(rows.Int(size_t{0}));
  }
  return ids;
}

void ThiefList::Clear() { db_.Execute("delete from jade_thief"); }

// ---------------------------------------------------------------------------------------
// Throttles

ThrottleRecord ThrottleTable::Read(const std::string& address) {
  auto row = db_.Query("select WindowStart,Failures,RefusedUntil from jade_throttle where Kind=? and Address=?",
                       {kind_, address});
  if (row.Eof()) return {};
  return {row.Int64(size_t{0}), row.Int(size_t{1}), row.Int64(size_t{2})};
}

ThrottleRecord ThrottleTable::Update(const std::string& address,
                                     const std::function<ThrottleRecord(ThrottleRecord)>& step) {
  ThrottleRecord next;
  for (int attempt = 0; attempt < kRaceAttempts; ++attempt) {
    auto row = db_.Query("select WindowStart,Failures,RefusedUntil from jade_throttle where Kind=? and Address=?",
                         {kind_, address});
    bool stored = !row.Eof();
    ThrottleRecord was = stored ? ThrottleRecord{row.Int64(size_t{0}), row.Int(size_t{1}), row.Int64(size_t{2})}
                                : ThrottleRecord{};
    next = step(was);
    if (stored && next == was) return next;
    long long written =
        stored ? db_.Execute("update jade_throttle set WindowStart=?,Failures=?,RefusedUntil=? where Kind=? and "
                             "Address=? and WindowStart=? and Failures=? and RefusedUntil=?",
                             {next.window_start, next.failures, next.refused_until, kind_, address, was.window_start,
                              was.failures, was.refused_until})
               : db_.Execute("insert into jade_throttle(Kind,Address,WindowStart,Failures,RefusedUntil) "
                             "values(?,?,?,?,?) on conflict (Kind,Address) do nothing",
                             {kind_, address, next.window_start, next.failures, next.refused_until});
    if (written > 0) return next;
  }
  return next;
}

std::vector<std::pair<std::string, int64_t>> ThrottleTable::RefusedAfter(int64_t now) {
  std::vector<std::pair<std::string, int64_t>> refused;
  for (auto rows = db_.Query("select Address,RefusedUntil from jade_throttle where Kind=? and RefusedUntil>?",
                             {kind_, now});
       !rows.Eof(); rows.Next()) {
    refused.emplace_back(rows.Text(size_t{0}), rows.Int64(size_t{1}));
  }
  return refused;
}

void ThrottleTable::ForgetSpent(int64_t now, int64_t window_seconds) {
  db_.Execute("delete from jade_throttle where Kind=? and WindowStart<=? and RefusedUntil<=?",
              {kind_, now - window_seconds, now});
}

}  // namespace jade
