/*
 * Runs the same database checks on four engine and driver pairs, and checks the SQL translation
 * and connection errors once each. For a parameterised test, SetUp opens a database, loads the
 * schema and leaves it in holder_, which Db() hands out. Tests that need an empty database open a
 * second one of the same engine. Time comes from a fixed clock, so a day number computed in SQL
 * can be compared with a known value.
 */
#include "db/database.h"

#include <gtest/gtest.h>

#include "db/characters.h"
#include "db/init_db.h"
#include "test_support.h"

namespace jade {
namespace {

using test::TestDatabase;

class DatabaseTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Fills holder_, which must happen before the first Db() call because Db() dereferences it
    // unchecked.
    JADE_REQUIRE_DB(holder_, GetParam(), clock_);
    test::LoadSchema(Db());
  }
  Database& Db() { return holder_->Db(); }

  // Declared before holder_, so it is destroyed after it and outlives the database that was given
  // it.
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<TestDatabase> holder_;
};

TEST_P(DatabaseTest, TextsRoundTripAsWireTextAndRestAsUtf8) {
  Db().Execute("insert into Y(C3,C4,C1) values(?,?,?)", {"张三丰", "男", "a'b\\c"});
  auto rows = Db().Query("select ID,C3,C1,length(C3) as L from Y where C3=?", {"张三丰"});
  ASSERT_FALSE(rows.Eof());
  EXPECT_EQ(rows.Text("C3"), "张三丰");
  // Selected as C1 and asked for as c1: looking up a column by name must ignore case.
  EXPECT_EQ(rows.Text("c1"), "a'b\\c");  // a bound value is data, never SQL
  EXPECT_EQ(rows.Int("L"), 3);            // three characters: stored as UTF-8 text
  EXPECT_EQ(rows.Int("ID"), 1);
  rows.Next();
  EXPECT_TRUE(rows.Eof());
  // A long text comes back whole (through ODBC it is read in parts).
  std::string intro;
  // 3000 times 4 characters is 12000 characters, or 36000 bytes in UTF-8.
  for (int i = 0; i < 3000; ++i) intro += "江湖夜雨";
  Db().Execute("update Y set C1=? where C3=?", {intro, "张三丰"});
  // The name stands in the SQL as a literal here, so non-ASCII text must match both as a bound
  // value and as part of the statement.
  EXPECT_EQ(Db().Query("select C1 from Y where C3='张三丰'").Text("C1"), intro);
}

TEST_P(DatabaseTest, NewCharacterTakesTheDefaultsTheGameReliesOn) {
  Db().Execute("insert into Y(C3,C4,C1,C12,C13,C15,C16,C17,T,N2,N3) values('甲乙','女','x','1.2.3.4','-','p','-','无','0',0,0)");
  auto y = Db().Query("select * from Y");
  ASSERT_FALSE(y.Eof());
  // None of the columns read from here on is named in the insert, so what comes back is the
  // schema's default.
  for (const char* column : {"C5", "C6", "C8", "C9", "C11", "C14", "C18"}) EXPECT_EQ(y.Text(column), "无") << column;
  EXPECT_EQ(y.Text("C10"), "0");
  EXPECT_EQ(y.Text("C20"), "0");
  EXPECT_EQ(y.Int("N6"), 0);
  EXPECT_EQ(y.Int("N11"), 0);
  EXPECT_GT(y.Double("D1"), 40000.0);  // stamped with a day number
  Db().Execute("insert into P(C1,C2,C4,C5) values('青锋派','甲乙','','中')");
  auto p = Db().Query("select C3,N1 from P");
  EXPECT_NE(p.Text("C3"), "1");  // a new sect is closed to joining
  EXPECT_EQ(p.Int("N1"), 0);
}

TEST_P(DatabaseTest, AggregatesOverEmptyTablesReadAsZero) {
  // Over no rows SQL still returns one row, holding NULL for Max, sum and avg. The getters must
  // turn that NULL into 0 or an empty text. size_t{0} makes plain that a column index is meant, as
  // a bare 0 also converts to a null pointer.
  EXPECT_EQ(Db().Query("select Max(ID) from Y").Int(size_t{0}), 0);
  EXPECT_EQ(Db().Query("select Count(*) from Y").Int(size_t{0}), 0);
  EXPECT_EQ(Db().Query("select sum(N6) from Y").Int(size_t{0}), 0);
  EXPECT_EQ(Db().Query("select Max(C3) from Y").Text(size_t{0}), "");
  EXPECT_EQ(Db().Query("select avg(N6) from Y").Double(size_t{0}), 0.0);
}

TEST_P(DatabaseTest, DesktopDialectNowAndTopWorkAsWritten) {
  for (const char* name : {"甲", "乙", "丙"}) Db().Execute("insert into Y(C3) values(?)", {name});
  // All three rows go one day back, then 乙 is moved 0.005 day, about seven minutes, ahead of the
  // clock. That leaves two rows before Now() for the count at the end.
  Db().Execute("update Y set D2=Now()-1");
  Db().Execute("update Y set D2=Now()+0.005 where C3='乙'");
  auto d2 = Db().Query("select top 1 D2 from Y where C3='乙'");
  EXPECT_NEAR(d2.Double("D2"), test::kTestNowDay + 0.005, 1e-6);
  // The row limit has to end up before the closing semicolon. By descending ID the two rows are 丙
  // and 乙.
  auto top = Db().Query("select top 2 C3 from Y order by ID desc;");
  ASSERT_EQ(top.RowCount(), 2u);
  EXPECT_EQ(top.Text("C3"), "丙");
  EXPECT_EQ(Db().Query("select Count(*) from Y where D2<Now()").Int(size_t{0}), 2);
}

TEST_P(DatabaseTest, ChangedRowsAreCountedAndPagedReadsSkip) {
  // N2 becomes 0, 10, 20, 30 and 40, so the condition N2>=20 below meets three rows.
  for (int i = 0; i < 5; ++i) Db().Execute("insert into W(C1,C2,N2) values('药品',?,?)", {"丹" + std::to_string(i), i * 10});
  EXPECT_EQ(Db().Execute("update W set N1=N1+1 where N2>=?", {20}), 3);
  EXPECT_EQ(Db().Execute("update W set N1=1 where ID=?", {999}), 0);  // no row is no error
  auto page = Db().Query("select C2 from W order by ID");
  // Passes over 丹0, 丹1 and 丹2 and leaves the cursor on the fourth row.
  page.Skip(3);
  EXPECT_EQ(page.Text("C2"), "丹3");
}

TEST_P(DatabaseTest, FailuresAreDbErrorsAndTheConnectionGoesOn) {
  EXPECT_THROW(Db().Execute("update NoSuchTable set X=1"), DbError);
  EXPECT_THROW(Db().Query("select nonsense from"), DbError);
  auto rows = Db().Query("select C3 from Y");
  EXPECT_TRUE(rows.Eof());
  EXPECT_THROW(rows.Text("C3"), DbError);  // reading a row that is not there
  Db().Execute("insert into Y(C3) values('丁')");
  auto again = Db().Query("select C3 from Y");
  // An unknown column throws but does not spoil the result: the next line still reads the same
  // row.
  EXPECT_THROW(again.Text("C99"), DbError);
  EXPECT_EQ(again.Text("C3"), "丁");
  // Two statements in one text are refused whole, not run in part.
  EXPECT_THROW(Db().Execute("update Y set N6=5; update Y set N6=6"), DbError);
  // Still 0 rather than 5, which shows that the first of the two statements did not run either.
  EXPECT_EQ(Db().Query("select N6 from Y").Int("N6"), 0);
  Db().Execute("update Y set N6=7; ");  // a closing semicolon is no second statement
  EXPECT_EQ(Db().Query("select N6 from Y").Int("N6"), 7);
}

TEST_P(DatabaseTest, AnOlderDatabaseGetsTheTablesItLacksAndNothingElse) {
  std::unique_ptr<TestDatabase> fresh;
  JADE_REQUIRE_DB(fresh, GetParam(), clock_);
  auto& db = fresh->Db();
  EXPECT_TRUE(AddMissingTables(db).empty());  // an empty database is init-db's to fill
  db.Execute("create table other(x integer)");
  EXPECT_TRUE(AddMissingTables(db).empty());  // nor is one of another program's ours to change
  db.Execute("drop table other");
  InitializeDatabase(db, "sesame");
  // The insert proves that initialising created this table, so the next call has nothing to add.
  db.Execute("insert into admin_audit(Kind) values('login')");
  EXPECT_TRUE(AddMissingTables(db).empty());
  db.Execute("drop table admin_audit");
  db.Execute("drop table N");
  int goods = db.Query("select Count(*) from W").Int(size_t{0});
  // The names come back in the function's own order and spelling: N was dropped last, yet "n" is
  // listed first.
  EXPECT_EQ(AddMissingTables(db), (std::vector<std::string>{"n", "admin_audit"}));
  db.Execute("insert into admin_audit(Kind) values('login')");
  // One row, not two: the earlier row went with the dropped table, and the new table is empty but
  // usable.
  EXPECT_EQ(db.Query("select Count(*) from admin_audit").Int(size_t{0}), 1);
  EXPECT_EQ(db.Query("select Count(*) from W").Int(size_t{0}), goods);  // the rest untouched
  EXPECT_TRUE(AddMissingTables(db).empty());
}

TEST_P(DatabaseTest, InitDbLoadsTheWorldOnceAndRefusesAFilledDatabase) {
  // SetUp loaded a schema; start from an empty database of the same engine instead.
  std::unique_ptr<TestDatabase> fresh;
  JADE_REQUIRE_DB(fresh, GetParam(), clock_);
  auto result = InitializeDatabase(fresh->Db(), "sesame");
  EXPECT_EQ(result.operator_id, 1);
  auto& db = fresh->Db();
  for (const char* table : {"W", "F", "P", "Z", "B"}) {
    EXPECT_GT(db.Query(std::string("select Count(*) from ") + table).Int(size_t{0}), 0) << table;
  }
  EXPECT_EQ(db.Query("select Count(*) from C").Int(size_t{0}), 1);
  EXPECT_EQ(db.Query("select Count(*) from Y").Int(size_t{0}), 0);
  // BETWEEN includes both ends, so 20 rows fill the whole range from 1 to 20.
  EXPECT_EQ(db.Query("select Count(*) from F where ID between 1 and 20").Int(size_t{0}), 20);
  for (const char* kind : {"药品", "道具", "解药", "毒药", "暗器", "火器", "装备", "酒席", "秘籍"}) {
    EXPECT_GT(db.Query("select Count(*) from W where C1=?", {kind}).Int(size_t{0}), 0) << kind;
  }
  for (const char* card : {"创派卡", "夺位卡"}) {
    EXPECT_EQ(db.Query("select Count(*) from W where C1='道具' and C2=?", {card}).Int(size_t{0}), 1) << card;
  }
  for (const char* sect : {"高级管理员", "管理员", "六扇门"}) {
    EXPECT_EQ(db.Query("select Count(*) from P where C1=?", {sect}).Int(size_t{0}), 1) << sect;
  }
  auto op = db.Query("select C2 from A where ID=1");
  // rfind with start position 0 can match only at the beginning, which makes this a test for the
  // prefix.
  EXPECT_EQ(op.Text("C2").rfind("$argon2id$", 0), 0u);  // never the password itself
  // New rows number on after the loaded ones.
  int max_w = db.Query("select Max(ID) from W").Int(size_t{0});
  db.Execute("insert into W(C1,C2) values('药品','新药')");
  // The engine's numbering must stand past the loaded IDs, or this insert would collide with one
  // of them or get a lower number.
  EXPECT_EQ(db.Query("select ID from W where C2='新药'").Int("ID"), max_w + 1);

  EXPECT_THROW(InitializeDatabase(db, "again"), InitDbError);
  // The refused second run must not have left another operator row behind.
  EXPECT_EQ(db.Query("select Count(*) from A").Int(size_t{0}), 1);
}

TEST_P(DatabaseTest, ATransactionKeepsItsWritesOnlyWhenCommitted) {
  Db().Execute("insert into Y(C3,N6) values('甲',100)");
  // Queries afresh on each call, so it shows what the connection sees at that moment.
  auto silver = [&] { return Db().Query("select N6 from Y where C3='甲'").Int("N6"); };
  {
    DbTransaction tx(Db());
    Db().Execute("update Y set N6=N6-30 where C3='甲'");
    tx.Commit();
  }
  EXPECT_EQ(silver(), 70);
  {
    // Commit is not called in this block, so the destructor at the closing brace has to roll the
    // update back.
    DbTransaction tx(Db());
    Db().Execute("update Y set N6=0 where C3='甲'");
    EXPECT_EQ(silver(), 0);  // seen inside
  }
  EXPECT_EQ(silver(), 70);  // gone without a commit
  // The first update would bring 70 down to 40. The second throws before Commit is reached, and
  // unwinding destroys tx, which undoes the first. PostgreSQL refuses further statements in a
  // failed transaction until it is rolled back, so the reads below depend on that too.
  EXPECT_THROW(
      {
        DbTransaction tx(Db());
        Db().Execute("update Y set N6=N6-30 where C3='甲'");
        Db().Execute("update NoSuchTable set N3=N3+30");
        tx.Commit();
      },
      DbError);
  EXPECT_EQ(silver(), 70);  // the first write went with the failed second
  DbTransaction after(Db());  // and the connection takes a new transaction
  after.Commit();
}

TEST_P(DatabaseTest, TheCharacterStoreDebitsOnlyWhatIsThere) {
  Db().Execute("insert into Y(C3,N6,N8) values('甲乙',100,-5)");
  Characters chars(Db());
  int id = chars.FindByName("甲乙");
  EXPECT_EQ(id, 1);
  EXPECT_EQ(chars.FindByName("丙丁"), 0);
  // The cases build on each other: 100-30 leaves 70, 71 is refused, 70 empties the purse exactly,
  // and then even 1 is too much.
  struct Case {
    long long amount;
    bool taken;
    int left;
  } cases[] = {{30, true, 70}, {71, false, 70}, {70, true, 0}, {1, false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(chars.Debit(id, column::kSilver, c.amount), c.taken) << c.amount;
    EXPECT_EQ(chars.Read(id, {column::kSilver}).Int(column::kSilver), c.left) << c.amount;
  }
  // Even an amount of 0 reports false, because the answer depends on finding the row and not just
  // on the balance.
  EXPECT_FALSE(chars.Debit(99, column::kSilver, 0));  // nobody to take it from
  chars.Credit(id, column::kDeposit, 25);
  chars.Set(id, column::kName, "丙丁");
  auto row = chars.Read(id, {column::kName, column::kDeposit});
  EXPECT_EQ(row.Text(column::kName), "丙丁");
  // The deposit started at -5, so a credit of 25 gives 20: a negative balance is added to, not
  // reset.
  EXPECT_EQ(row.Int(column::kDeposit), 20);
  EXPECT_EQ(chars.FindByName("丙丁"), id);
}

// A change adds and takes in the statement itself: a write of another process in between
// is kept, and nothing is written when a sum would leave 32 bits or a take finds too little.
TEST_P(DatabaseTest, ACharacterChangeAddsInTheStatementWithinItsBounds) {
  Db().Execute("insert into Y(C3,N6,N8,N15) values('甲乙',100,2147483600,0)");
  Characters chars(Db());
  int id = chars.FindByName("甲乙");
  auto row = [&] { return chars.Read(id, {column::kSilver, column::kDeposit, column::kKillingAura, column::kSpouse}); };
  // Each case starts from what the last written one left. The deposit begins 47 below 2147483647:
  // adding 40 leaves room for 7, so 8 is refused and 7 fits exactly. For the aura, -5-2147483644
  // is -2147483649, one below the 32-bit minimum.
  struct Case {
    long long take_silver, add_deposit, add_aura;
    bool written;
  } cases[] = {
      {30, 40, -5, true},         // 70, 2147483640, -5
      {71, 0, 0, false},          // too little silver
      {0, 8, 0, false},           // past the 32-bit end
      {0, 0, -2147483644, false},  // past the other end
      {70, 7, 1, true},           // 0, 2147483647, -4
  };
  for (const auto& c : cases) {
    // The four parts run as one change, and Run returns the number of rows written. A bound broken
    // by one column therefore holds back the others as well.
    long long changed =
        chars.Change(id).Take(column::kSilver, c.take_silver).Add(column::kDeposit, c.add_deposit)
            .Add(column::kKillingAura, c.add_aura).Set(column::kSpouse, "丙丁").Run();
    EXPECT_EQ(changed, c.written ? 1 : 0) << c.take_silver << " " << c.add_deposit << " " << c.add_aura;
  }
  auto r = row();
  EXPECT_EQ(r.Int64(column::kSilver), 0);
  EXPECT_EQ(r.Int64(column::kDeposit), 2147483647);
  EXPECT_EQ(r.Int64(column::kKillingAura), -4);
  EXPECT_EQ(r.Text(column::kSpouse), "丙丁");
  // What another writer did between a read and this change stays: the sum is taken in SQL.
  Db().Execute("update Y set N6=500 where ID=?", {id});
  EXPECT_EQ(chars.Change(id).Take(column::kSilver, 200).Run(), 1);
  EXPECT_EQ(row().Int64(column::kSilver), 300);
  // ChangeWhere picks rows by a condition instead of an ID, and Where narrows it further. Silver
  // is 300 here, so >=300 matches and >=301 below does not.
  EXPECT_EQ(chars.ChangeWhere("C5=?", {"丙丁"}).Set(column::kSpouse, "无").Where("N6>=?", {300}).Run(), 1);
  EXPECT_EQ(chars.ChangeWhere("C5=?", {"无"}).Set(column::kSpouse, "x").Where("N6>=?", {301}).Run(), 0);
}

// Takes both results by value because the comparison moves their cursors. The row counts are
// compared first, since the loop watches only plain for the end and steps ahead along with it.
void ExpectSameRows(ResultSet ahead, ResultSet plain) {
  ASSERT_EQ(ahead.ColumnCount(), plain.ColumnCount());
  ASSERT_EQ(ahead.RowCount(), plain.RowCount());
  for (size_t c = 0; c < plain.ColumnCount(); ++c) EXPECT_EQ(ahead.ColumnName(c), plain.ColumnName(c));
  for (; !plain.Eof(); plain.Next(), ahead.Next()) {
    for (size_t c = 0; c < plain.ColumnCount(); ++c) EXPECT_EQ(ahead.Text(c), plain.Text(c)) << plain.ColumnName(c);
  }
}

// On a server the reads go out together; wherever they run, a query gives what it would
// have given on its own, and nothing read before a write is given after it.
TEST_P(DatabaseTest, ReadsAheadGiveWhatTheQueryGivesAndNeverAStaleRow) {
  Db().Execute("insert into Y(C3,C4,C1,N6,D3) values(?,?,?,?,?)", {"张三丰", "男", "a'b", 1234, 45678.123456789});
  Db().Execute("insert into Y(C3,N6) values('李四',7)");
  const std::string row = "select * from Y where ID=? LIMIT 1";
  const std::string by_name = "select C3, N6*2 as Twice, D3 from Y where C3=?";
  // Valid SQL that fails only when run: N6 is 1234 in row 1, so the divisor is 0.
  const std::string fails_when_run = "select 1/(N6-1234) as X from Y where ID=?";
  // The failing reads stand among good ones on purpose: an error must stay with its own query and
  // leave the others usable.
  std::vector<DbRead> reads = {{row, {1}}, {fails_when_run, {1}}, {row, {2}}, {by_name, {"张三丰"}}, {"select nonsense from", {}}};

  Db().ReadAhead(reads);
  uint64_t before = Db().Stats().count;
  // C++ does not fix the order in which arguments are evaluated, so either result may be the one
  // read ahead. The comparison holds both ways.
  ExpectSameRows(Db().Query(row, {1}), Db().Query(row, {1}));  // the second runs on its own
  if (Db().CanReadAhead()) {
    // Two queries raise the count by one, as the one answered from the reads ahead is not counted
    // again.
    EXPECT_EQ(Db().Stats().count, before + 1);
  }
  if (Db().Dialect() == DbEngine::kPostgresql) {  // SQLite divides by zero into NULL
    EXPECT_THROW(Db().Query(fails_when_run, {1}), DbError);
  }
  // ReadAhead did not throw for this statement; the error surfaces when the query itself is asked
  // for.
  EXPECT_THROW(Db().Query("select nonsense from"), DbError);
  ExpectSameRows(Db().Query(row, {2}), Db().Query(row, {2}));
  ExpectSameRows(Db().Query(by_name, {"张三丰"}), Db().Query(by_name, {"张三丰"}));

  Db().ReadAhead(reads);
  Db().Execute("update Y set N6=N6+1 where ID=1");
  // The read made ahead saw 1234. Getting 1235 shows that the write discarded it.
  EXPECT_EQ(Db().Query(row, {1}).Int("N6"), 1235);
  Db().ReadAhead(reads);
  {
    DbTransaction tx(Db());
    Db().Execute("update Y set C3='王五' where ID=2");
    tx.Commit();
  }
  EXPECT_EQ(Db().Query(row, {2}).Text("C3"), "王五");
  Db().ReadAhead(reads);
  Db().DropReadsAhead();
  before = Db().Stats().count;
  EXPECT_EQ(Db().Query(row, {1}).Int("N6"), 1235);
  // After the drop, the query has to go to the database again and is counted.
  EXPECT_EQ(Db().Stats().count, before + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, ::testing::Values("sqlite", "postgresql", "odbc-sqlite", "odbc-postgresql"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "odbc-sqlite" becomes "odbc_sqlite".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(DatabaseTranslate, DialectAndPlaceholdersOutsideQuotesOnly) {
  FixedClock clock(test::kTestNow);
  auto db = Database::Connect({"sqlite3://db=:memory:", "", "", "FULL"}, clock);
  // The second argument decides whether each ? becomes a numbered name such as :p1. With false the
  // marks stay as they are.
  EXPECT_EQ(db->Translate("select top 1 ID from Y where N11<>0", false), "select ID from Y where N11<>0 LIMIT 1");
  EXPECT_EQ(db->Translate("SELECT TOP 10 * FROM W ORDER BY N2 DESC;", false), "SELECT * FROM W ORDER BY N2 DESC LIMIT 10");
  EXPECT_EQ(db->Translate("update Y set D2=Now()+0.2 where C3='Now()?'", false),
            "update Y set D2=(46368.5)+0.2 where C3='Now()?'");
  // The quoted ? takes no number, so the mark after it is :p2 and the names stay in step with the
  // bound values.
  EXPECT_EQ(db->Translate("select C3 from Y where ID=? and C3='?' and C4=?", true),
            "select C3 from Y where ID=:p1 and C3='?' and C4=:p2");
  // KNOW() ends in the letters of Now(), but only a whole word may be replaced.
  EXPECT_EQ(db->Translate("select KNOW() from Y", false), "select KNOW() from Y");
}

TEST(DatabaseConnect, ClearErrorsNamingTheSourceWithoutItsPassword) {
  FixedClock clock(test::kTestNow);
  try {
    // SQLite can create a missing file but not a missing directory, so opening must fail.
    Database::Connect({"sqlite3://db=/nonexistent-dir/x.db", "", "", "FULL"}, clock);
    // Without this a connection that succeeds would let the test pass, as the checks sit in the
    // catch block.
    FAIL() << "connected to a file in a missing directory";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x.db"), std::string::npos) << e.what();
  }
  try {
    Database::Connect({"postgresql://host=127.0.0.1 port=1 dbname=jade password=hunter2", "", "", ""}, clock);
    FAIL() << "connected to port 1";
  } catch (const DbError& e) {
    std::string message = e.what();
    // The rest of the connection text must survive, so hiding the password may not blank the whole
    // source.
    EXPECT_NE(message.find("dbname=jade"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  }
  // An engine prefix that is not supported must also end in a DbError.
  EXPECT_THROW(Database::Connect({"mysql://db=x", "", "", ""}, clock), DbError);
}

}  // namespace
}  // namespace jade
