// Pages that name their database reads from the request alone (PageRow::reads): the first
// of a turn of the loop runs at once, the others are set aside until the loop has heard the
// sockets of its turn; then their reads go to the database server in one round trip
// (Database::ReadAhead) and the pages run as usual, finding their rows read. A page that
// comes alone is thus never kept waiting, and a crowd costs two round trips a turn instead
// of one a page. Only where the database gains by it (CanReadAhead): on a server, one
// page's round trip at a time would stop the loop once per page.
//
// A later request on a connection with one set aside waits behind it, so that answers keep
// their order.
#pragma once

#include <memory>
#include <vector>

#include "db/database.h"
#include "http/request.h"
#include "platform/tcp_service.h"

namespace jade {

class Game;

class ReadAheadBatch {
 public:
  explicit ReadAheadBatch(Game& game) : game_(game) {}
  ~ReadAheadBatch() { *alive_ = false; }
  ReadAheadBatch(const ReadAheadBatch&) = delete;
  ReadAheadBatch& operator=(const ReadAheadBatch&) = delete;

  // True when the request was set aside to run with the batch (the caller answers nothing
  // now); reads: what its page will query, none for a request that only keeps its place.
  bool SetAside(Connection& connection, const HttpRequest& request, std::vector<DbRead> reads);
  size_t Waiting() const { return waiting_.size(); }

 private:
  struct SetAsideRequest {
    std::weak_ptr<Connection> connection;
    uint64_t connection_id;
    HttpRequest request;
  };
  void Run();

  Game& game_;
  std::vector<SetAsideRequest> waiting_;
  std::vector<DbRead> reads_;
  bool turn_open_ = false;  // a page ran at once this turn; Run is posted
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace jade
