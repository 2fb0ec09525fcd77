#include "db/site_bus.h"

#include <stdexcept>

#include "db/database.h"
#include "db/leases.h"

namespace jade {

namespace {

constexpr const char* kChannel = "jade_site";

}  // namespace

SiteBus::SiteBus(EventLoop& loop) : loop_(loop), self_(ThisProcessHolder()) {}

SiteBus::~SiteBus() = default;

void SiteBus::Subscribe(const std::string& topic, Handler handler) { handlers_[topic] = std::move(handler); }

void SiteBus::Publish(Database& db, std::string_view topic, std::string_view payload) {
  if (db.Dialect() != DbEngine::kPostgresql) return;
  if (payload.size() > kMaxPayload) throw std::length_error("site event too long for NOTIFY");
  std::string message = self_ + "\n" + std::string(topic) + "\n" + std::string(payload);
  db.Execute(std::string("select pg_notify('") + kChannel + "',?)", {message});
}

void SiteBus::Listen(const DbConnectInfo&, std::function<void(const std::string&)>) {
  // TODO(listening connection): libpq connection of its own, LISTEN jade_site, read on the loop.
  (void)loop_;
}

void SiteBus::Deliver(std::string_view sender, std::string_view topic, std::string_view payload) {
  if (sender == self_) return;
  auto found = handlers_.find(std::string(topic));
  if (found != handlers_.end()) found->second(payload);
}

}  // namespace jade
