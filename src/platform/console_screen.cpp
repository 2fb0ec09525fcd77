/*
 * Shows the server's log and state on standard output or on a curses terminal. The plain screen
 * writes a line at a time, in the journal's form when standard output leads there. The curses
 * screen keeps the last view and recent log lines and repaints everything from them on a change or
 * resize, while its key handling waits on the event loop. Texts arrive in the wire encoding and
 * are converted just before output.
 */
#include "platform/console_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>

#include "platform/encoding.h"

namespace jade {

namespace {

// What marks a log line as a failure or a warning; the rest is information.
const struct {
  // Tried in order and the first hit wins, so a line with both 失败 and 中断 gets '3'.
  const char* marker;
  char priority;
} kLogPriorities[] = {
    {"出错", '3'},
    {"失败", '3'},
    {"中断", '4'},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of a leading "yyyy-mm-dd h:mm:ss " (0 when the line has none).
size_t DatePrefixLength(const std::string& line) {
  const char shape[] = "dddd-dd-dd ";
  // A 'd' in the shape takes a digit and other characters must match exactly. The bound leaves out
  // the terminating null.
  for (size_t i = 0; i + 1 < sizeof shape; ++i) {
    if (i >= line.size() || (shape[i] == 'd' ? !IsDigit(line[i]) : line[i] != shape[i])) return 0;
  }
  size_t end = line.find(' ', sizeof shape - 1);
  if (end == std::string::npos) return 0;
  for (size_t i = sizeof shape - 1; i < end; ++i) {
    if (!IsDigit(line[i]) && line[i] != ':') return 0;
  }
  // Includes the blank after the time: for "2026-12-12 21:05:03 x" that blank is at index 19 and
  // the result is 20.
  return end + 1;
}

}  // namespace

bool IsJournalStream(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  if (!stream || ::fstat(fd, &st) != 0) return false;
  // systemd sets the variable to "device:inode" of the stream it connected. Comparing the numbers
  // matters because the variable is inherited even when the output has been redirected elsewhere.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) == stream;
}

std::string JournalLine(const std::string& line) {
  char priority = '6';
  for (const auto& p : kLogPriorities) {
    if (line.find(p.marker) != std::string::npos) {
      priority = p.priority;
      break;
    }
  }
  // Drops the date, as the journal stamps entries itself, and the blanks after it. " 调用失败" becomes
  // "<3>调用失败", and a line with nothing but blanks becomes "<6>".
  size_t start = line.find_first_not_of(' ', DatePrefixLength(line));
  return std::string("<") + priority + ">" + (start == std::string::npos ? "" : line.substr(start));
}

PlainScreen::PlainScreen() : journal_(IsJournalStream(STDOUT_FILENO)) {}

void PlainScreen::ShowLogLine(const std::string& line) {
  std::string text = WireToUtf8(journal_ ? JournalLine(line) : line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output to a pipe or file is buffered, so without the flush lines would show up late.
  std::fflush(stdout);
}

namespace {

// Lines kept for scrolling back on the terminal; the log file and standard output keep all.
constexpr size_t kScreenLogLines = 2000;

class CursesScreen : public ConsoleScreen {
 public:
  // The stream descriptor closes what it owns, so it gets a duplicate and standard input itself
  // stays open for curses.
  CursesScreen(EventLoop& loop, std::function<void()> on_quit)
      : input_(loop.Context(), ::dup(STDIN_FILENO)), on_quit_(std::move(on_quit)) {
    // Has to come before initscr, since curses takes its character encoding from the locale.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
    initscr();
    cbreak();  // Ctrl+C still interrupts: the server ends on SIGINT
    noecho();
    keypad(stdscr, TRUE);
    // Makes getch return ERR when no key is waiting; the reading loop in WaitForInput ends on that
    // instead of blocking the event loop.
    nodelay(stdscr, TRUE);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
      init_pair(1, COLOR_WHITE, COLOR_BLUE);
      init_pair(2, COLOR_GREEN, -1);
      init_pair(3, COLOR_YELLOW, -1);
    }
    WaitForInput();
  }

  ~CursesScreen() override {
    std::error_code ec;
    // Cancels the pending wait. Its handler then gets an error and returns before touching this
    // object.
    input_.close(ec);
    endwin();
  }

  void ShowLogLine(const std::string& line) override {
    log_.push_back(line);
    if (log_.size() > kScreenLogLines) log_.pop_front();
    Draw();
  }

  void ShowView(const ConsoleView& view) override {
    view_ = view;
    Draw();
  }

 private:
  void WaitForInput() {
    // One wait reports one readiness, so the handler drains the keys and waits anew; after a quit
    // key it does not.
    input_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const std::error_code& ec) {
      if (ec) return;
      int key;
      while ((key = getch()) != ERR) {
        if (key == 'q' || key == 'Q' || key == KEY_F(10)) {
          if (on_quit_) on_quit_();
          return;
        }
        if (key == KEY_RESIZE) Draw();
      }
      WaitForInput();
    });
  }

  // Writes wire text, converted for the terminal.
  void Put(int y, int x, const std::string& wire_text) { mvaddnstr(y, x, WireToUtf8(wire_text).c_str(), -1); }

  void Draw() {
    erase();
    int height, width;
    getmaxyx(stdscr, height, width);
    attron(COLOR_PAIR(1) | A_BOLD);
    mvhline(0, 0, ' ', width);
    Put(0, 1, view_.title);
    attroff(COLOR_PAIR(1) | A_BOLD);
    std::string version = view_.version_text;
    for (auto& c : version) {
      // A line break would move the cursor and spoil the rows below.
      if (c == '\r' || c == '\n') c = ' ';
    }
    Put(1, 1, version);
    Put(2, 1, view_.start_text + "    " + view_.online_text);

    int y = 4;
    attron(A_BOLD);
    Put(y, 1, "端口");
    Put(y, 9, "内容");
    Put(y, 34, "状态");
    Put(y, 44, "Sockets");
    attroff(A_BOLD);
    for (const auto& row : view_.rows) {
      if (++y >= height - 3) break;
      Put(y, 1, row.caption);
      Put(y, 9, row.description);
      attron(COLOR_PAIR(row.state == "启动" ? 2 : 3));
      Put(y, 34, row.state);
      attroff(COLOR_PAIR(row.state == "启动" ? 2 : 3));
      Put(y, 44, row.sockets);
    }
    y += 2;
    mvhline(y - 1, 0, ACS_HLINE, width);
    int log_rows = height - y - 1;
    size_t first = log_.size() > static_cast<size_t>(std::max(log_rows, 0)) ? log_.size() - log_rows : 0;
    for (size_t i = first; i < log_.size() && y < height - 1; ++i, ++y) Put(y, 1, log_[i]);
    attron(A_DIM);
    Put(height - 1, 1, "q 退出");
    attroff(A_DIM);
    refresh();
  }

  asio::posix::stream_descriptor input_;
  std::function<void()> on_quit_;
  ConsoleView view_;
  std::deque<std::string> log_;
};

}  // namespace

std::unique_ptr<ConsoleScreen> MakeCursesScreen(EventLoop& loop, std::function<void()> on_quit) {
  return std::make_unique<CursesScreen>(loop, std::move(on_quit));
}

}  // namespace jade
