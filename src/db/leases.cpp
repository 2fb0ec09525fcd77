#include "db/leases.h"

#include <unistd.h>

#include "db/database.h"
#include "platform/clock.h"

namespace jade {

namespace {

constexpr const char* kDbNow = "extract(epoch from clock_timestamp())";

}  // namespace

std::optional<Lease> Leases::Take(const std::string& name, const std::string& holder, int seconds,
                                  LeaseHolder* current) {
  auto taken = db_.Query(std::string("insert into jade_lease(Name,Holder,Expires,Fence) values(?,?,") + kDbNow +
                             "+?,1) on conflict (Name) do update set Holder=excluded.Holder,Expires=excluded.Expires,"
                             "Fence=jade_lease.Fence+1 where jade_lease.Expires<" + kDbNow + " returning Fence",
                         {name, holder, seconds});
  if (!taken.Eof()) return Lease{name, holder, taken.Int64(size_t{0})};
  if (current) {
    auto row = db_.Query(std::string("select Holder,Expires-") + kDbNow + " from jade_lease where Name=?", {name});
    if (!row.Eof()) *current = {row.Text(size_t{0}), row.Double(size_t{1})};
  }
  return std::nullopt;
}

bool Leases::Renew(const Lease& lease, int seconds) {
  return db_.Execute(std::string("update jade_lease set Expires=") + kDbNow +
                         "+? where Name=? and Holder=? and Fence=?",
                     {seconds, lease.name, lease.holder, lease.fence}) > 0;
}

void Leases::Release(const Lease& lease) {
  db_.Execute("delete from jade_lease where Name=? and Holder=? and Fence=?", {lease.name, lease.holder, lease.fence});
}

int64_t DatabaseClockOffsetMicros(Database& db) {
  int64_t before = Clock::MachineMicros();
  double server = db.Query(std::string("select ") + kDbNow).Double(size_t{0});
  int64_t after = Clock::MachineMicros();
  return static_cast<int64_t>(server * 1e6) - (before + after) / 2;
}

std::string DbNowSeconds(const Database& db) {
  if (db.Dialect() == DbEngine::kPostgresql) return kDbNow;
  return "((julianday('now')-2440587.5)*86400.0)";
}

bool Leases::StillHeld(const Lease& lease) {
  return !db_.Query("select Fence from jade_lease where Name=? and Holder=? and Fence=? for update",
                    {lease.name, lease.holder, lease.fence})
              .Eof();
}

std::string ThisProcessHolder() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

}  // namespace jade
