// The operators' dashboard: the minute's sample taken on the game's clock (answers a second,
// their p99 bound, database failures), the ring that keeps the last 1440, the page with one
// SVG plot per figure behind the session; the page histogram of /metrics by kind, and the
// shipped Grafana dashboard, which may ask only for metric names that /metrics serves.
#include <regex>
#include <set>

#include "admin/admin_test_support.h"
#include "admin/dashboard.h"
#include "admin/metrics.h"
#include "game/site_process_fixture.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade::test {
namespace {

class DashboardTest : public LoggedInAdminTest {
 protected:
  const DashboardRing& Ring() { return game_.ModuleState<DashboardState>().ring; }
  void Answers(PageKind kind, int count, double seconds) {
    for (int i = 0; i < count; ++i) game_.page_stats.Record(kind, seconds);
  }
};

TEST_P(DashboardTest, ASampleHoldsItsMinutesAnswersFailuresAndOnlineCount) {
  TakeDashboardSample(game_);  // the totals it counts from; no sample yet
  EXPECT_EQ(Ring().Size(), 0u);
  Answers(PageKind::kPage, 60, 0.004);
  Answers(PageKind::kStatic, 59, 0.0002);
  Answers(PageKind::kRoom, 1, 0.3);  // one in 120 took long: the p99 is still the pages'
  EXPECT_THROW(Db().Query("select nothing from nowhere"), std::exception);
  clock_.Advance(60);
  TakeDashboardSample(game_);
  ASSERT_EQ(Ring().Size(), 1u);
  const DashboardSample& s = Ring().At(0);
  EXPECT_EQ(s.at_seconds, clock_.NowSeconds());
  EXPECT_EQ(s.players_online, 0);
  EXPECT_DOUBLE_EQ(s.pages_per_second, 2.0);
  EXPECT_DOUBLE_EQ(s.page_p99_seconds, 0.005);
  EXPECT_EQ(s.db_failures, 1u);
  EXPECT_EQ(s.lines_pushed, 0u);

  // The next minute counts only its own.
  Answers(PageKind::kPage, 30, 0.3);
  clock_.Advance(60);
  TakeDashboardSample(game_);
  ASSERT_EQ(Ring().Size(), 2u);
  EXPECT_DOUBLE_EQ(Ring().At(1).pages_per_second, 0.5);
  EXPECT_DOUBLE_EQ(Ring().At(1).page_p99_seconds, 1.0);
  EXPECT_EQ(Ring().At(1).db_failures, 0u);
}

TEST(DashboardSampleTest, EachFigureIsTheGrowthOfItsCounterOverTheMinute) {
  DashboardTotals before, now;
  before.at_us = 1'000'000'000;
  now.at_us = before.at_us + 120'000'000;  // a late tick: two minutes
  before.lines_pushed = 500;
  now.lines_pushed = 740;
  before.db_failures = now.db_failures = 3;
  for (int i = 0; i < 240; ++i) now.pages.Record(i < 2 ? 0.02 : 0.0009, false);  // 2 of 240 slow: within the 99 in 100
  DashboardSample s = SampleBetween(before, now, 17);
  EXPECT_EQ(s.at_seconds, 1120);
  EXPECT_EQ(s.players_online, 17);
  EXPECT_EQ(s.lines_pushed, 240u);
  EXPECT_EQ(s.db_failures, 0u);
  EXPECT_DOUBLE_EQ(s.pages_per_second, 2.0);
  EXPECT_DOUBLE_EQ(s.page_p99_seconds, 0.001);
  now.pages.Record(0.02, false);  // 3 of 241: the slow ones' bound
  EXPECT_DOUBLE_EQ(SampleBetween(before, now, 0).page_p99_seconds, 0.025);
  EXPECT_DOUBLE_EQ(SampleBetween(now, now, 0).page_p99_seconds, 0);  // nothing answered
}

TEST(DashboardRingTest, TheRingKeepsTheLast1440SamplesOldestFirst) {
  DashboardRing ring;
  for (int i = 1; i <= 1440; ++i) ring.Add({.at_seconds = i});
  ASSERT_EQ(ring.Size(), 1440u);
  EXPECT_EQ(ring.At(0).at_seconds, 1);
  EXPECT_EQ(ring.At(1439).at_seconds, 1440);
  for (int i = 1441; i <= 1440 + 1445; ++i) ring.Add({.at_seconds = i});  // round once and a bit
  ASSERT_EQ(ring.Size(), 1440u);
  EXPECT_EQ(ring.At(0).at_seconds, 1446);
  EXPECT_EQ(ring.At(1439).at_seconds, 2885);
  for (size_t i = 1; i < ring.Size(); ++i) ASSERT_EQ(ring.At(i).at_seconds, ring.At(i - 1).at_seconds + 1) << i;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_P(DashboardTest, ThePageDrawsAnSvgPlotPerFigureWithItsLatestValueBehindTheSession) {
  EXPECT_EQ(AdminGet("Dashboard.xsl").body, kNotLoggedInText);
  auto empty = AdminGet("Dashboard.xsl", "", cookies_);
  EXPECT_EQ(Count(empty.body, "<svg "), 5u);
  EXPECT_EQ(Count(empty.body, "尚无数据"), 5u);
  EXPECT_EQ(Count(empty.body, "<polyline"), 0u);

  TakeDashboardSample(game_);
  for (int minute = 0; minute < 3; ++minute) {
    Answers(PageKind::kPage, 90 * (minute + 1), 0.002);
    clock_.Advance(60);
    TakeDashboardSample(game_);
  }
  auto page = AdminGet("Dashboard.xsl", "", cookies_);
  EXPECT_TRUE(page.body.starts_with(game_.definitions.PageHeader + TitleLine("运 行 概 况")));
  EXPECT_TRUE(page.body.ends_with("</svg></div>" + game_.definitions.PageFooter));
  EXPECT_EQ(Count(page.body, "<svg "), 5u);
  EXPECT_EQ(Count(page.body, "</svg>"), 5u);
  EXPECT_EQ(Count(page.body, "<polyline"), 5u);
  EXPECT_TRUE(Says(page, "每秒页面数（页/秒）：现在 4.50")) << WireToUtf8(page.body);
  EXPECT_TRUE(Says(page, "页面响应时间 p99（毫秒）：现在 2.5"));
  EXPECT_TRUE(Says(page, "在线人数（人）：现在 0"));
  // The value axis tops at 5 pages a second; the time axis ends now (the pinned clock's local time).
  EXPECT_TRUE(Says(page, ">5</text>"));
  EXPECT_TRUE(Says(page, ">2.5</text>"));
  CivilTime now = clock_.NowLocal();
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now.hour, now.minute);
  EXPECT_TRUE(Says(page, std::string(" text-anchor=end>") + hhmm + "</text>"));
}

// The metric names each expression of the Grafana dashboard asks for.
std::set<std::string> DashboardMetricNames(const std::string& json, size_t* expressions) {
  std::set<std::string> names;
  static const std::regex kExpr(R"re("expr"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  static const std::regex kDropped(R"re(\{[^}]*\}|\[[^\]]*\]|\b(by|without)\s*\([^)]*\))re");
  static const std::regex kName(R"re([a-zA-Z_:][a-zA-Z0-9_:]*(\s*\()?)re");
  *expressions = 0;
  for (std::sregex_iterator e(json.begin(), json.end(), kExpr), end; e != end; ++e) {
    ++*expressions;
    std::string expr = std::regex_replace((*e)[1].str(), kDropped, " ");
    for (std::sregex_iterator n(expr.begin(), expr.end(), kName); n != end; ++n) {
      if ((*n)[1].matched) continue;  // a function
      names.insert((*n)[0].str());
    }
  }
  return names;
}

// The names /metrics serves: each family, a histogram's as its _bucket, _sum and _count.
std::set<std::string> ServedNames(const std::string& metrics) {
  std::set<std::string> served;
  static const std::regex kType(R"re(# TYPE (\S+) (\S+))re");
  for (std::sregex_iterator t(metrics.begin(), metrics.end(), kType), end; t != end; ++t) {
    std::string name = (*t)[1].str();
    if ((*t)[2].str() != "histogram") {
      served.insert(name);
      continue;
    }
    for (const char* part : {"_bucket", "_sum", "_count"}) served.insert(name + part);
  }
  return served;
}

TEST_P(DashboardTest, TheGrafanaDashboardAsksOnlyForServedMetrics) {
  Monitor monitor(loop_);
  std::set<std::string> served = ServedNames(MetricsText(game_, monitor));
  EXPECT_TRUE(served.contains("jade_page_duration_seconds_bucket"));
  EXPECT_FALSE(served.contains("jade_page_duration_seconds"));  // a histogram only as its parts

  auto json = ReadWholeFile(std::string(JADE_SITE_DIR) + "/../dist/grafana-dashboard.json");
  ASSERT_TRUE(json);
  size_t expressions = 0;
  std::set<std::string> asked = DashboardMetricNames(*json, &expressions);
  EXPECT_GE(expressions, 6u);
  for (const char* figure : {"jade_room_visitors", "jade_lines_pushed_total", "jade_page_duration_seconds_count",
                             "jade_page_duration_seconds_bucket", "jade_db_statement_failures_total",
                             "process_resident_memory_bytes"}) {
    EXPECT_TRUE(asked.contains(figure)) << figure;
  }
  for (const std::string& name : asked) EXPECT_TRUE(served.contains(name)) << name << " is not served";
  // The check itself tells a served name from one that is not.
  std::set<std::string> one = DashboardMetricNames(R"js({"expr": "rate(jade_no_such_total{a=\"b\"}[5m])"})js", &expressions);
  EXPECT_EQ(one, (std::set<std::string>{"jade_no_such_total"}));
}

TEST_P(DashboardTest, MetricsCountTheAnswersOfEachKindInAHistogram) {
  Answers(PageKind::kPage, 3, 0.00390625);  // sums exactly
  Answers(PageKind::kRoom, 2, 0.3);
  Monitor monitor(loop_);
  std::string text = MetricsText(game_, monitor);
  EXPECT_TRUE(Says(text, "# TYPE jade_page_duration_seconds histogram\n"));
  for (const char* line : {
           "jade_page_duration_seconds_bucket{kind=\"page\",le=\"0.0025\"} 0\n",
           "jade_page_duration_seconds_bucket{kind=\"page\",le=\"0.005\"} 3\n",
           "jade_page_duration_seconds_bucket{kind=\"page\",le=\"+Inf\"} 3\n",
           "jade_page_duration_seconds_count{kind=\"page\"} 3\n",
           "jade_page_duration_seconds_sum{kind=\"page\"} 0.01171875\n",
           "jade_page_duration_seconds_count{kind=\"static\"} 0\n",
           "jade_page_duration_seconds_bucket{kind=\"room\",le=\"0.25\"} 0\n",
           "jade_page_duration_seconds_bucket{kind=\"room\",le=\"1\"} 2\n",
           "jade_page_duration_seconds_count{kind=\"room\"} 2\n",
           "jade_db_statement_duration_seconds_bucket{le=\"+Inf\"} ",  // the database's, unlabelled as before
           "jade_db_statement_duration_seconds_count ",
       }) {
    EXPECT_TRUE(Says(text, line)) << line;
  }
}

JADE_ADMIN_ENGINES(DashboardTest);

// On a site of several processes the operators' process samples every live one: a process's
// minute is the growth of its counts, and one that came meanwhile counts from its next minute.
TEST(SiteDashboard, ASampleAddsUpTheMinuteOfEveryLiveProcess) {
  FixedClock clock(kTestNow);
  std::unique_ptr<TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  LoadSchema(pg->Db());
  EventLoop loop;
  SiteProcess a(loop, clock, {1}, "a:1"), b(loop, clock, {2, 3}, "b:2");
  a.Connect(pg->Dsn());
  b.Connect(pg->Dsn());
  b.rooms[1]->lines = 40;
  WriteSiteFigures(b.game, true);
  TakeDashboardSample(a.game);  // the counts it counts from
  clock.Advance(60);
  a.rooms[0]->lines = 5;
  b.rooms[1]->lines = 100;
  b.rooms[2]->lines = 7;
  b.game.page_stats.Record(PageKind::kPage, 0.002);
  WriteSiteFigures(b.game, true);
  SiteProcess c(loop, clock, {1}, "c:3");  // came meanwhile, with a past of its own
  c.Connect(pg->Dsn());
  c.rooms[0]->lines = 1000;
  WriteSiteFigures(c.game, true);
  TakeDashboardSample(a.game);
  const DashboardRing& ring = a.game.ModuleState<DashboardState>().ring;
  ASSERT_EQ(ring.Size(), 1u);
  EXPECT_EQ(ring.At(0).lines_pushed, 5u + 60u + 7u);
  EXPECT_DOUBLE_EQ(ring.At(0).page_p99_seconds, 0.0025);  // b's one answer
  clock.Advance(60);
  c.rooms[0]->lines = 1010;
  WriteSiteFigures(c.game, true);
  TakeDashboardSample(a.game);
  EXPECT_EQ(ring.At(1).lines_pushed, 10u);
}

}  // namespace
}  // namespace jade::test
