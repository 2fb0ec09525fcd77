#include "admin/dashboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "chat/room.h"
#include "game/game.h"

namespace jade {

namespace {

constexpr int64_t kSampleMs = 60000;
constexpr int64_t kSpanSeconds = 86400;

// The plot's frame in the SVG's units: the plotting area and the room left for the labels.
constexpr int kLeft = 56, kTop = 10, kWidth = 420, kHeight = 110, kSvgWidth = kLeft + kWidth + 16,
              kSvgHeight = kTop + kHeight + 26;

struct Plot {
  const char* title;
  const char* unit;
  int decimals;
  double (*value)(const DashboardSample&);
};

const Plot kPlots[] = {
    {"在线人数", "人", 0, [](const DashboardSample& s) { return static_cast<double>(s.players_online); }},
    {"每分钟推送行数", "行", 0, [](const DashboardSample& s) { return static_cast<double>(s.lines_pushed); }},
    {"每秒页面数", "页/秒", 2, [](const DashboardSample& s) { return s.pages_per_second; }},
    {"页面响应时间 p99", "毫秒", 1, [](const DashboardSample& s) { return s.page_p99_seconds * 1000; }},
    {"每分钟数据库失败", "次", 0, [](const DashboardSample& s) { return static_cast<double>(s.db_failures); }},
};

uint64_t Grown(uint64_t before, uint64_t now) { return now > before ? now - before : 0; }

// The least bucket bound that 99 of 100 answers between the two totals kept (the highest
// bound when more took longer, as a scraper's quantile would say); 0 without answers.
double P99Between(const StatementStats& before, const StatementStats& now) {
  uint64_t count = Grown(before.count, now.count);
  if (count == 0) return 0;
  auto wanted = static_cast<uint64_t>(std::ceil(0.99 * static_cast<double>(count)));
  for (size_t i = 0; i < now.kBounds.size(); ++i) {
    if (Grown(before.within[i], now.within[i]) >= wanted) return now.kBounds[i];
  }
  return now.kBounds.back();
}

std::string Number(double value, int decimals) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

// 2, 5 or 10 times a power of ten, at least max (2 for nothing to show), so that its half
// is a round label too.
double AxisTop(double max) {
  if (max <= 0) return 2;
  double power = std::pow(10.0, std::floor(std::log10(max)));
  for (double step : {2.0, 5.0, 10.0}) {
    if (step * power >= max) return step * power;
  }
  return 10 * power;
}

// A value of the axis with as many decimals as it has (2.5, 0.05, 1000).
std::string AxisLabel(double value) {
  int decimals = 0;
  for (double scaled = value; decimals < 4 && std::abs(scaled - std::round(scaled)) > 1e-9; scaled *= 10) ++decimals;
  return Number(value, decimals);
}

std::string TimeOfDay(int64_t unix_seconds) {
  CivilTime t = Clock::LocalTime(unix_seconds);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

std::string Text(int x, int y, const char* anchor, const std::string& text) {
  return "<text x=" + std::to_string(x) + " y=" + std::to_string(y) + " text-anchor=" + anchor + ">" + text + "</text>";
}

// The axes with their labels: the value at the top, the middle and zero; the time of day
// every six hours, the right edge now.
std::string Axes(double top, int64_t now) {
  std::string svg = "<rect x=" + std::to_string(kLeft) + " y=" + std::to_string(kTop) + " width=" +
                    std::to_string(kWidth) + " height=" + std::to_string(kHeight) +
                    " fill='#fffaf0' stroke='#6b5a44'/>";
  int middle = kTop + kHeight / 2;
  svg += "<line x1=" + std::to_string(kLeft) + " y1=" + std::to_string(middle) + " x2=" +
         std::to_string(kLeft + kWidth) + " y2=" + std::to_string(middle) + " stroke='#d8c39a'/>";
  svg += Text(kLeft - 6, kTop + 4, "end", AxisLabel(top));
  svg += Text(kLeft - 6, middle + 4, "end", AxisLabel(top / 2));
  svg += Text(kLeft - 6, kTop + kHeight + 4, "end", "0");
  for (int quarter = 0; quarter <= 4; ++quarter) {
    int x = kLeft + kWidth * quarter / 4;
    const char* anchor = quarter == 0 ? "start" : quarter == 4 ? "end" : "middle";
    svg += Text(x, kTop + kHeight + 18, anchor, TimeOfDay(now - kSpanSeconds + kSpanSeconds * quarter / 4));
  }
  return svg;
}

std::string PlotOf(const Plot& plot, const DashboardRing& ring, int64_t now) {
  double max = 0;
  for (size_t i = 0; i < ring.Size(); ++i) max = std::max(max, plot.value(ring.At(i)));
  double top = AxisTop(max);
  std::string heading = "<div class=plot-box><h3>" + std::string(plot.title) + "（" + plot.unit + "）：";
  heading += ring.Size() == 0 ? std::string("尚无数据")
                              : "现在 " + Number(plot.value(ring.At(ring.Size() - 1)), plot.decimals);
  std::string svg = "<svg class=plot xmlns='http://www.w3.org/2000/svg' width=" + std::to_string(kSvgWidth) +
                    " height=" + std::to_string(kSvgHeight) + " font-size=11>" + Axes(top, now);
  std::string points, x, y;
  for (size_t i = 0; i < ring.Size(); ++i) {
    const DashboardSample& s = ring.At(i);
    double age = static_cast<double>(std::clamp<int64_t>(now - s.at_seconds, 0, kSpanSeconds));
    x = Number(kLeft + kWidth * (1 - age / kSpanSeconds), 1);
    y = Number(kTop + kHeight * (1 - plot.value(s) / top), 1);
    points += x + "," + y + " ";
  }
  if (!points.empty()) {
    svg += "<polyline fill=none stroke='#a8322d' stroke-width=1.5 points='" + points + "'/>";
    svg += "<circle cx=" + x + " cy=" + y + " r=2.5 fill='#a8322d'/>";
  }
  return heading + "</h3>" + svg + "</svg></div>";
}

}  // namespace

namespace {

// The counts of the processes of from that are also in both, added up.
DashboardTotals Summed(int64_t at_us, const std::map<std::string, ProcessCounts>& from,
                       const std::map<std::string, ProcessCounts>& both) {
  DashboardTotals totals;
  totals.at_us = at_us;
  for (const auto& [holder, counts] : from) {
    if (!both.count(holder)) continue;
    totals.lines_pushed += counts.lines_pushed;
    totals.db_failures += counts.db_failures;
    totals.pages.count += counts.pages.count;
    totals.pages.seconds += counts.pages.seconds;
    for (size_t i = 0; i < counts.pages.within.size(); ++i) totals.pages.within[i] += counts.pages.within[i];
  }
  return totals;
}

}  // namespace

DashboardSample SampleBetween(const DashboardTotals& before, const DashboardTotals& now, int32_t players_online) {
  DashboardSample sample;
  sample.at_seconds = now.at_us / 1000000;
  sample.players_online = players_online;
  sample.lines_pushed = Grown(before.lines_pushed, now.lines_pushed);
  sample.db_failures = Grown(before.db_failures, now.db_failures);
  double seconds = static_cast<double>(now.at_us - before.at_us) / 1e6;
  if (seconds > 0) sample.pages_per_second = static_cast<double>(Grown(before.pages.count, now.pages.count)) / seconds;
  sample.page_p99_seconds = P99Between(before.pages, now.pages);
  return sample;
}

void DashboardRing::Add(const DashboardSample& sample) {
  if (samples_.size() < kSamples) return samples_.push_back(sample);
  samples_[oldest_] = sample;
  oldest_ = (oldest_ + 1) % kSamples;
}

const DashboardSample& DashboardRing::At(size_t i) const { return samples_[(oldest_ + i) % samples_.size()]; }

void TakeDashboardSample(Game& game) {
  DashboardState& state = game.ModuleState<DashboardState>();
  int64_t now_us = game.GetClock().NowMicros();
  std::map<std::string, ProcessCounts> now = SiteCounts(game);
  if (state.last_at_us) {
    state.ring.Add(SampleBetween(Summed(*state.last_at_us, state.last, now), Summed(now_us, now, state.last),
                                 game.PlayersOnline()));
  }
  state.last_at_us = now_us;
  state.last = std::move(now);
}

DashboardSampler::DashboardSampler(Game& game)
    : game_(game), timer_(game.Loop(), kSampleMs, [this] { TakeDashboardSample(game_); }) {}

void DashboardSampler::Start() {
  TakeDashboardSample(game_);
  timer_.Start();
}

PageAnswer DashboardPage(AdminCall& call) {
  Game& game = call.game;
  const DashboardRing& ring = game.ModuleState<DashboardState>().ring;
  int64_t now = game.GetClock().NowSeconds();
  std::string page = game.definitions.PageHeader + TitleLine("运 行 概 况") +
                     "<hr><p>最近24小时，每分钟取样一次；横轴为时刻，右端为现在 " + TimeOfDay(now) + "。</p>";
  for (const Plot& plot : kPlots) page += PlotOf(plot, ring, now);
  return page + game.definitions.PageFooter;
}

}  // namespace jade
