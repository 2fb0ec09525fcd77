#include "admin/admin_test_support.h"

#include "platform/password_hash.h"

namespace jade::test {

namespace {

// The operators' role of the README, on the test's database (the role itself is the server's).
void CreateOperatorsRole(Database& db) {
  try {
    db.Execute("CREATE ROLE jade_sql LOGIN PASSWORD 'jade-sql'");
  } catch (const DbError&) {
    // made by an earlier test on the same server
  }
  db.Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON Y, W, F, P, N, Z, B, A, C TO jade_sql");
}

std::string OperatorsDsn(const std::string& dsn) {
  size_t user = dsn.find("user=");
  size_t end = dsn.find(' ', user);
  return dsn.substr(0, user) + "user=jade_sql password=jade-sql" + (end == std::string::npos ? "" : dsn.substr(end));
}

}  // namespace

void AdminTest::SetUp() {
  // A file, not memory, on SQLite: the operators' SQL runs on a second connection to it.
  std::string engine = GetParam() == std::string("sqlite") ? "sqlite-file" : GetParam();
  JADE_REQUIRE_DB(db_holder_, engine, clock_);
  LoadSchema(db_holder_->Db());
  game_.settings.DSN = db_holder_->Dsn();
  if (db_holder_->Db().Engine() == DbEngine::kPostgresql) {
    CreateOperatorsRole(db_holder_->Db());
    game_.settings.AdminSqlDSN = OperatorsDsn(db_holder_->Dsn());
  }
  db_holder_->Db().Execute("insert into C(N3,N4,N5,N6,N7,N8,N9) values(0,0,0,0,0,0,0)");
  db_holder_->Db().Execute("insert into A(ID,C2,C3) values(1,?,'')",
                           {HashPassword(kPassword, PasswordHashCost{1, 8 * 1024})});
  game_.UseDatabase(db_holder_->Release());
}

void AdminTest::TearDown() {
  sql_.reset();
  game_.UseDatabase(nullptr);  // closed before the holder drops a PostgreSQL database
}

PageAnswer AdminTest::Run(HttpRequest request) {
  request.peer_address = peer_;
  auto slot = std::make_shared<std::optional<PageAnswer>>();
  bool found = RunAdminPage(game_, {session_, quiz_, *sql_}, request, [slot](PageAnswer a) { *slot = std::move(a); });
  EXPECT_TRUE(found) << request.path;
  if (!found) return PageAnswer("<no page>");
  return Await(slot);
}

PageAnswer AdminTest::AdminGet(const std::string& path, const std::string& query, const std::string& cookies) {
  return Run(GetRequest(path, query, cookies));
}

PageAnswer AdminTest::AdminPost(const std::string& path, const std::string& body, const std::string& cookies) {
  return Run(PostRequest(path, body, cookies));
}

std::string AdminTest::LogIn() {
  auto answer = AdminPost("Login.xsl", std::string("ID=1&Pwd=") + kPassword);
  EXPECT_EQ(answer.body, "<script>this.location.href='/admin.htm'</script>");
  return CookiesFrom(answer);
}

void LoggedInAdminTest::SetUp() {
  AdminTest::SetUp();
  // A skip or fatal failure leaves only the base SetUp, so without this check LogIn would run with
  // no database.
  if (IsSkipped() || HasFatalFailure()) return;
  cookies_ = LogIn();
}

std::string AdminTest::TokenField() const { return std::string("&") + kFormTokenField + "=" + session_.form_token; }

std::vector<std::string> AdminTest::AuditKinds() {
  std::vector<std::string> kinds;
  for (auto rows = Db().Query("select Kind,Outcome from admin_audit order by ID"); !rows.Eof(); rows.Next()) {
    kinds.push_back(rows.Text("Kind") + "|" + rows.Text("Outcome"));
  }
  return kinds;
}

}  // namespace jade::test
