#include "admin/metrics.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "chat/room.h"
#include "db/database.h"
#include "game/game.h"
#include "http/response.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// The exposition: each family's HELP and TYPE lines, then its samples.
class Exposition {
 public:
  // Must be called before the samples of its family, as the format expects these lines first.
  // Returning the object lets a family with a single sample be written as one chain. The help text
  // is not escaped, so it must hold no line break or backslash.
  Exposition& Family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
    text_ += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
    return *this;
  }
  // to_chars writes the shortest text that reads back as the same double and ignores the locale,
  // so 3.0 becomes "3" and 0.25 keeps its point. That form fits well within 32 characters, so the
  // error code is not looked at.
  Exposition& Sample(std::string_view name_and_labels, double value) {
    char number[32];
    auto end = std::to_chars(number, number + sizeof number, value).ptr;
    text_ += std::string(name_and_labels) + " " + std::string(number, end) + "\n";
    return *this;
  }
  // Moves the text out, so this is the last call on the object.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// Label("room", "2") gives {room="2"}. The value is not escaped, so it must hold no quote,
// backslash or line break; the callers here pass only numbers.
std::string Label(std::string_view name, const std::string& value) {
  return "{" + std::string(name) + "=\"" + value + "\"}";
}

// Rooms are numbered from 1 to RoomCount inclusive, and each of these numbers must have a room,
// since the pointer from FindRoom is used directly. The rooms are walked again for each family
// because the format wants the samples of one family together.
void RoomFigures(Exposition& out, Game& game) {
  out.Family("jade_room_visitors", "gauge", "Visitors in each room.");
  for (int k = 1; k <= game.RoomCount(); ++k) {
    out.Sample("jade_room_visitors" + Label("room", std::to_string(k)), FindRoom(game, k)->VisitorCount());
  }
  out.Family("jade_lines_pushed_total", "counter", "Lines handed to push streams, one for each stream.");
  for (int k = 1; k <= game.RoomCount(); ++k) {
    out.Sample("jade_lines_pushed_total" + Label("room", std::to_string(k)),
               static_cast<double>(FindRoom(game, k)->LinesPushed()));
  }
  out.Family("jade_room_ring_bytes", "gauge", "Heap held by each room's ring of recent lines kept for streams that reopen.");
  for (int k = 1; k <= game.RoomCount(); ++k) {
    out.Sample("jade_room_ring_bytes" + Label("room", std::to_string(k)),
               static_cast<double>(FindRoom(game, k)->Ring().Footprint()));
  }
  // Both sums come from one walk and are written afterwards, each under its own family. The game's
  // own service may be absent, hence the null test, and it adds to the queued bytes alone.
  double queued = 0, dropped = 0;
  for (int k = 1; k <= game.RoomCount(); ++k) {
    TcpService& tcp = FindRoom(game, k)->Service().Tcp();
    queued += static_cast<double>(tcp.QueuedBytes());
    dropped += static_cast<double>(tcp.DroppedForFullQueue());
  }
  if (HttpService* service = game.GameService()) queued += static_cast<double>(service->Tcp().QueuedBytes());
  out.Family("jade_streams_dropped_total", "counter", "Push streams dropped because their reader fell behind (send queue full).")
      .Sample("jade_streams_dropped_total", dropped);
  out.Family("jade_bytes_queued", "gauge", "Bytes waiting to be written to the game's and the rooms' connections.")
      .Sample("jade_bytes_queued", queued);
  out.Family("jade_connections_open", "gauge", "Open connections on all ports together.")
      .Sample("jade_connections_open", static_cast<double>(game.Connections().Count()));
}

// One histogram's samples; labels ("kind=\"page\"," or "") go before le.
void HistogramSamples(Exposition& out, const std::string& name, const std::string& labels,
                      const StatementStats& stats) {
  for (size_t i = 0; i < stats.kBounds.size(); ++i) {
    char bound[32];
    auto end = std::to_chars(bound, bound + sizeof bound, stats.kBounds[i]).ptr;
    out.Sample(name + "_bucket{" + labels + "le=\"" + std::string(bound, end) + "\"}", static_cast<double>(stats.within[i]));
  }
  std::string plain = labels.empty() ? "" : "{" + labels.substr(0, labels.size() - 1) + "}";
  out.Sample(name + "_bucket{" + labels + "le=\"+Inf\"}", static_cast<double>(stats.count))
      .Sample(name + "_sum" + plain, stats.seconds)
      .Sample(name + "_count" + plain, static_cast<double>(stats.count));
}

void DatabaseFigures(Exposition& out, Game& game) {
  if (!game.HasDatabase()) return;
  const StatementStats& stats = game.Db().Stats();
  out.Family("jade_db_statement_failures_total", "counter", "Database statements that failed.")
      .Sample("jade_db_statement_failures_total", static_cast<double>(stats.failures));
  out.Family("jade_db_statement_duration_seconds", "histogram", "Time of each database statement.");
  HistogramSamples(out, "jade_db_statement_duration_seconds", "", stats);
}

void PageFigures(Exposition& out, Game& game) {
  out.Family("jade_page_duration_seconds", "histogram",
             "Time from a complete request to its answer on the game's ports, by kind (page, static, room); "
             "its count is the answers served.");
  for (size_t k = 0; k < kPageKindNames.size(); ++k) {
    HistogramSamples(out, "jade_page_duration_seconds", "kind=\"" + std::string(kPageKindNames[k]) + "\",",
                     game.page_stats.kinds[k]);
  }
}

// What the process serves and the leases it holds for it (a site on several processes).
void ServedFigures(Exposition& out, Game& game) {
  const ServedParts& served = game.served;
  out.Family("jade_serves", "gauge", "What this process serves: 1 for each part it serves, 0 for the game's and "
                                     "operators' ports when it does not.")
      .Sample("jade_serves" + Label("part", "game"), served.game ? 1 : 0)
      .Sample("jade_serves" + Label("part", "admin"), served.admin ? 1 : 0);
  for (int k : served.rooms) out.Sample("jade_serves" + Label("part", "room " + std::to_string(k)), 1);
  out.Family("jade_lease_fence", "gauge", "The fencing number of each lease the process holds (PostgreSQL).");
  for (const auto* held : {&served.leases, &served.singletons}) {
    for (const Lease& lease : *held) {
      out.Sample("jade_lease_fence" + Label("name", lease.name), static_cast<double>(lease.fence));
    }
  }
  out.Family("jade_listen_up", "gauge",
             "1 while the connection that hears the other processes' events is up, else 0 (PostgreSQL).");
  if (game.Bus().Listens()) out.Sample("jade_listen_up", game.Bus().ListeningUp() ? 1 : 0);
}

// The health page's lines of what the process serves: "serves: game,admin,1,2" and, when it
// holds leases, "leases: room 1 #4, room 2 #4, auction #2" (the rooms', then the singletons').
std::string ServedLines(const ServedParts& served) {
  std::string parts;
  auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : ",") + part; };
  if (served.game) add("game");
  if (served.admin) add("admin");
  for (int k : served.rooms) add(std::to_string(k));
  std::string out = "serves: " + parts + "\n";
  std::string leases;
  for (const auto* held : {&served.leases, &served.singletons}) {
    for (const Lease& lease : *held) leases += (leases.empty() ? "" : ", ") + lease.name + " #" + std::to_string(lease.fence);
  }
  return leases.empty() ? out : out + "leases: " + leases + "\n";
}

// The line looks like "VmRSS: 2048 kB". Dropping the six characters of the label leaves the
// number, stod skips the blanks before it and stops at the unit, and 2048 times 1024 gives 2097152
// bytes. Where the file or the line does not exist, the result is 0.
double ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

// The error_code overloads keep a failure from throwing: a directory that cannot be opened gives
// 0, and an error on the way ends the loop with the count so far.
double OpenDescriptors() {
  std::error_code ec;
  double count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    ++count;
  }
  return count;
}

void ProcessFigures(Exposition& out, Game& game, const Monitor& monitor) {
  out.Family("jade_password_work_pending", "gauge", "Password checks and hashes accepted and not yet answered.")
      .Sample("jade_password_work_pending", static_cast<double>(game.PasswordWorkPending()));
  out.Family("jade_loop_longest_stall_seconds", "gauge", "The event loop's longest stall in the last minute.")
      .Sample("jade_loop_longest_stall_seconds", monitor.stalls.LongestInLastMinute());
  out.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.")
      .Sample("process_resident_memory_bytes", ResidentBytes());
  out.Family("process_open_fds", "gauge", "Open file descriptors.").Sample("process_open_fds", OpenDescriptors());
  out.Family("process_start_time_seconds", "gauge", "Start time of the process since 1970 in seconds.")
      .Sample("process_start_time_seconds", static_cast<double>(monitor.started_seconds));
}

// "ok" when a statement goes through; else why not.
std::string HealthAnswer(Game& game) {
  std::string failure;
  if (!game.HasDatabase()) {
    failure = "no database";
  } else {
    try {
      game.Db().Query("select 1");
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  std::string served = ServedLines(game.served);
  if (game.Bus().Listens()) served += game.Bus().ListeningUp() ? "listen: up\n" : "listen: down\n";
  if (failure.empty()) return PlainAnswer(200, "text/plain; charset=utf-8", "ok\ndatabase: ok\n" + served);
  return PlainAnswer(503, "text/plain; charset=utf-8", "failing\ndatabase: " + WireToUtf8(failure) + "\n" + served);
}

}  // namespace

std::string MetricsText(Game& game, const Monitor& monitor) {
  Exposition out;
  RoomFigures(out, game);
  DatabaseFigures(out, game);
  PageFigures(out, game);
  ServedFigures(out, game);
  ProcessFigures(out, game, monitor);
  return out.Take();
}

// Paths are compared without a leading slash and must match exactly.
std::optional<std::string> MonitoringAnswer(Game& game, const Monitor& monitor, std::string_view path) {
  if (path == "metrics") return PlainAnswer(200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(game, monitor));
  if (path == "health") return HealthAnswer(game);
  return std::nullopt;
}

}  // namespace jade
