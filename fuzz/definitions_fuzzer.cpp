// libFuzzer target: the files the game reads at start and on a reload, given arbitrary
// bytes. The first byte picks the reader:
//   0  the definition files of INCDir (the rest split at NUL bytes into sell.txt,
//      Html_H.txt, Html_B.txt, table.txt, boss.txt, style.txt, fish.txt; a file with no
//      part left is missing), read the way the game reads them
//   1  a room's settings file (<port>.ini)
//   2  jade.ini
//   3  a quiz bank of ADMDir (tiku.txt), loaded and posed until it is used up
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "admin/auto_quiz.h"
#include "chat/room_commands.h"
#include "chat/room_settings.h"
#include "db/init_db.h"
#include "game/definitions.h"
#include "game/game.h"
#include "game/settings.h"
#include "pages/list_page.h"
#include "platform/clock.h"
#include "platform/console_screen.h"
#include "platform/encoding.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct World {
  std::string dir;
  jade::EventLoop loop;
  jade::FixedClock clock{1797076800};
  jade::Random random{3};
  jade::MemoryScreen screen;
  jade::Game game{loop, clock, random, screen};
  jade::AutoQuiz quiz{game};
  World() {
    game.UseDatabase(jade::Database::Connect({"sqlite3://db=:memory:", "", "", "OFF"}, clock));
    jade::InitializeDatabase(game.Db(), "x");  // the quiz keeps its bank in a table
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/jade-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    dir = pattern + "/";
    game.settings.INCDir = dir;
    game.settings.ADMDir = dir;
  }
  ~World() { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const std::string& bytes) const { Check(jade::WriteSmallFile(dir + name, bytes)); }
};

World& TheWorld() {
  static World world;
  return world;
}

void DefinitionFiles(World& w, const std::string& input) {
  static const char* const kFiles[] = {"sell.txt", "Html_H.txt", "Html_B.txt", "table.txt",
                                       "boss.txt", "style.txt",  "fish.txt"};
  size_t start = 0;
  for (const char* name : kFiles) {
    std::filesystem::remove(w.dir + name);
    if (start > input.size()) continue;
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    w.Write(name, input.substr(start, end - start));
    start = end + 1;
  }
  try {
    w.game.LoadDefinitionFiles();
  } catch (const jade::StartupError&) {
    return;  // a missing file stops the reading; what was read before stays
  }
  const jade::Definitions& d = w.game.definitions;
  for (const std::string* list : {&d.PageHeader, &d.PageFooter}) Check(list->empty() || list->ends_with("\r\n"));
  for (const auto* lines : {&d.WorkList, &d.LeaderIdentityList, &d.EffectList, &d.FishList}) {
    for (const std::string& line : *lines) {
      Check(line.find('\n') == std::string::npos);
      if (lines == &d.LeaderIdentityList) Check(jade::IsLeaderIdentity(d, line));
    }
  }
  for (auto line : {jade::TableLine::kTable, jade::TableLine::kHeadingRow, jade::TableLine::kBodyRow}) {
    try {
      jade::TablePiece(w.game, line);
    } catch (const std::runtime_error&) {
    }
  }
}

void RoomFile(World& w, const std::string& input) {
  w.Write("5051.ini", input);
  jade::RoomSettings room;
  bool missing = false;
  jade::LoadRoomSettings(w.dir + "5051.ini", w.game.settings, room, [&] { missing = true; });
  Check(!missing);
  Check(room.RoomName.size() <= jade::IniFile::kMaxTextBytes);
  for (int seconds : {room.Qu_StartTime, room.Qu_EndTime}) Check(seconds >= 0 && seconds < 86400);
  // A value taken as a time has no field beyond two digits (leading zeros aside), so none
  // can have wrapped around.
  for (const std::string& line : jade::SplitLines(input)) {
    std::string value = line.substr(line.find('=') + 1);
    if (!jade::ParseTimeOfDay(value)) continue;
    size_t digits = 0;
    for (char c : value + ":") {
      if (c == ':') Check(std::exchange(digits, 0) <= 2);
      else if (c != '0' || digits > 0) ++digits;
    }
  }
}

void SettingsFile(World& w, const std::string& input) {
  w.Write("jade.ini", input);
  bool missing = false;
  jade::Settings s = jade::LoadSettings(w.dir + "jade.ini", [&] { missing = true; });
  Check(!missing);
  s.GatherTimerIntervalMs();
}

void QuizBank(World& w, const std::string& input) {
  w.Write("tiku.txt", input);
  jade::AutoQuiz::Outcome outcome = w.quiz.Setup(1, "tiku.txt");
  Check(outcome.replaced);
  size_t posed = 0;
  while (!w.quiz.Bank().empty()) {
    w.quiz.OnTick();
    Check(++posed <= input.size() + 1);
  }
  w.quiz.OnTick();  // an empty bank stops the timer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = TheWorld();
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: DefinitionFiles(w, input); break;
    case 1: RoomFile(w, input); break;
    case 2: SettingsFile(w, input); break;
    default: QuizBank(w, input); break;
  }
  // Nothing stays from one input to the next, so that the leak check sees only real leaks.
  w.screen.lines.clear();
  w.game.definitions = {};
  w.game.Db().Execute("delete from jade_quiz_bank");
  w.game.Db().Execute("delete from jade_quiz");
  w.loop.Poll();  // the stopped timer's handler
  return 0;
}
