// What the game window shows: the status list (one row per service), the version,
// start time and online labels, and the running system log. On a terminal it is a
// full-screen curses view with a quit key; otherwise (or headless) each log line is
// written to standard output as UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"

namespace jade {

struct StatusRow {
  std::string caption;  // the port
  std::string description;
  std::string state;
  std::string sockets;
};

struct ConsoleView {
  std::string title;
  std::string version_text;
  std::string start_text;
  std::string online_text;
  std::vector<StatusRow> rows;
};

class ConsoleScreen {
 public:
  virtual ~ConsoleScreen() = default;
  // A log line in wire text.
  virtual void ShowLogLine(const std::string& line) = 0;
  // The labels or the status list changed.
  virtual void ShowView(const ConsoleView& view) = 0;
};

// Log lines to standard output, nothing else. When standard output is the systemd journal,
// each line goes without its date (the journal stamps it) and with a priority prefix.
class PlainScreen : public ConsoleScreen {
 public:
  PlainScreen();
  void ShowLogLine(const std::string& line) override;
  void ShowView(const ConsoleView&) override {}

 private:
  bool journal_;
};

// True when fd is the stream systemd's journal gave the process (JOURNAL_STREAM names it).
bool IsJournalStream(int fd);
// A log line (wire text, "date time message") as the journal takes it: "<priority>message",
// errors at 3, warnings at 4, the rest at 6.
std::string JournalLine(const std::string& line);

// Keeps what it was shown; for tests.
class MemoryScreen : public ConsoleScreen {
 public:
  void ShowLogLine(const std::string& line) override { lines.push_back(line); }
  void ShowView(const ConsoleView& v) override { view = v; }
  std::vector<std::string> lines;
  ConsoleView view;
};

// The full-screen terminal game. on_quit runs when the operator presses the quit key.
std::unique_ptr<ConsoleScreen> MakeCursesScreen(EventLoop& loop, std::function<void()> on_quit);

}  // namespace jade
