#include "admin/operator_sql.h"

#include <chrono>

#include "db/operator_guard.h"
#include "game/game.h"
#include "platform/encoding.h"
#include "platform/worker.h"

namespace jade {

namespace {

// Statements that may wait behind the one running: an operator or two, a few clicks each.
constexpr Worker::Limits kQueue{4, 4};
constexpr const char* kQueueKey = "operators";

}  // namespace

OperatorSql::OperatorSql(Game& game) : game_(game), worker_(std::make_unique<Worker>(game.Loop(), 1)) {
  worker_->SetLimits(kQueue);
}

OperatorSql::~OperatorSql() { worker_.reset(); }

std::string OperatorSql::Refusal() const {
  if (!game_.settings.AdminSqlDSN.empty() || game_.Db().Engine() == DbEngine::kSqlite) return "";
  return "SQL命令只在一个不能改动审计记录的数据库角色下执行：请在 jade.ini 中设置 AdminSqlDSN"
         "（建立该角色的两条语句见 README）。";
}

bool OperatorSql::Run(std::function<void(Database&)> work, std::function<void(const Outcome&)> then) {
  const Settings& s = game_.settings;
  bool own_dsn = !s.AdminSqlDSN.empty();
  DbConnectInfo info{own_dsn ? s.AdminSqlDSN : s.DSN, own_dsn ? "" : s.UID, own_dsn ? "" : s.PWD,
                     s.SqliteSynchronous};
  std::chrono::milliseconds limit(std::max(s.AdminStatementSeconds, 1) * 1000LL);
  const Clock& clock = game_.GetClock();
  auto outcome = std::make_shared<Outcome>();
  auto job = [this, info, limit, &clock, work = std::move(work), outcome] {
    try {
      if (!db_ || db_dsn_ != info.dsn) {
        db_.reset();
        db_ = Database::Connect(info, clock);
        db_dsn_ = info.dsn;
      }
      db_->GuardForOperators(limit);
      work(*db_);
    } catch (const std::exception& e) {
      outcome->error = Utf8ToWire(OneLine(e.what()));
      outcome->timed_out = IsTimeLimitError(e.what());
      outcome->refused = IsRefusalError(e.what());
    }
  };
  return worker_->TryRun(kQueueKey, std::move(job), [outcome, then = std::move(then)] { then(*outcome); });
}

std::string TimeLimitText(int seconds) {
  return "语句执行超过了" + std::to_string(std::max(seconds, 1)) + "秒的时限，已被中止。";
}

}  // namespace jade
