// jade-server: the game server, run in a site directory.
//
//   jade-server [--headless] [--base-port N] [--serve LIST]   serve the site in the working directory
//   jade-server init-db                        create the site's database with the sample world
//   jade-server backup FILE                    copy the live database into FILE

#include <signal.h>
#include <unistd.h>

#include <asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "db/backup.h"
#include "db/database.h"
#include "db/init_db.h"
#include "host/host.h"
#include "platform/console_screen.h"
#include "platform/descriptors.h"
#include "platform/encoding.h"
#include "platform/password_hash.h"

namespace {

const char kUsage[] =
    "usage: jade-server [--headless] [--base-port N] [--serve LIST]\n"
    "       jade-server init-db\n"
    "       jade-server backup FILE\n"
    "Run in a site directory (jade.ini, room files, the INCDir and WWWDir directories).\n"
    "  --headless      plain log lines on standard output instead of the full-screen game\n"
    "  --base-port N   the game port (default 5050); room k listens on N + k\n"
    "  --serve LIST    serve only what LIST names (PostgreSQL): game, admin and room numbers,\n"
    "                  comma-separated (game,1,2); the default is everything\n"
    "  init-db         create the tables of the DSN of jade.ini and load the sample world;\n"
    "                  JADE_ADMIN_PASSWORD sets the operator's password (else one is made)\n"
    "  backup FILE     copy the SQLite database of jade.ini into FILE while the server runs;\n"
    "                  for PostgreSQL, print the pg_dump command that does it\n";

// Messages arrive in the game's wire encoding and are converted to UTF-8 for the terminal or log.
// When standard error is the systemd journal, the prefix <3> marks the line with priority "error".
void PrintError(const std::string& wire_message) {
  std::string text = (jade::IsJournalStream(STDERR_FILENO) ? "<3>jade-server: " : "jade-server: ") +
                     jade::WireToUtf8(wire_message) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Shared by init-db and backup. A missing jade.ini is reported but is not a failure: the command
// goes on with the default settings.
jade::Settings SiteSettings() {
  return jade::LoadSettings("jade.ini", [] {
    PrintError("jade.ini not found in the working directory; using the default DSN");
  });
}

int RunInitDb() {
  jade::Settings settings = SiteSettings();
  jade::Clock clock;
  try {
    auto db = jade::Database::Connect({settings.DSN, settings.UID, settings.PWD, settings.SqliteSynchronous}, clock);
    // getenv gives null when the variable is not set, and a std::string must not be built from
    // null, hence the test in the next call. The same test picks the message below.
    const char* password = std::getenv("JADE_ADMIN_PASSWORD");
    auto result = jade::InitializeDatabase(*db, password ? password : "");
    std::printf("Created the game database %s with the sample world.\n", jade::WireToUtf8(db->Describe()).c_str());
    if (password) {
      std::printf("Operator account %d has the password from JADE_ADMIN_PASSWORD.\n", result.operator_id);
    } else {
      std::printf("Operator account %d, password %s (shown once; it is stored only as a hash).\n",
                  result.operator_id, result.operator_password.c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

// Told on a terminal only: a log or a cron mail wants the summary alone.
void ShowProgress(long long done, long long total) {
  if (!isatty(STDERR_FILENO)) return;
  // The carriage return rewrites the same terminal line at each call; the newline at the end lets
  // the summary start on a line of its own.
  std::fprintf(stderr, "\rcopied %lld of %lld pages", done, total);
  if (done == total) std::fputc('\n', stderr);
}

int RunBackup(const std::string& target) {
  jade::Settings settings = SiteSettings();
  std::string source = jade::SqliteFileOf(settings.DSN);
  // An empty result means that the DSN names no SQLite file, so there is nothing this command can
  // copy.
  if (source.empty()) {
    // Only the DSN is passed on, so UID and PWD cannot turn up in the message below.
    std::string dsn = jade::DescribeDataSource({settings.DSN, "", "", ""});
    // rfind with position 0 tests only the start of the text, so a DSN that has the scheme further
    // on does not match.
    if (dsn.rfind("postgresql://", 0) == 0 || dsn.rfind("postgres://", 0) == 0) {
      PrintError("backup copies SQLite databases; dump this PostgreSQL database with pg_dump, "
                 "which may run while the server serves:");
      // The command goes to standard output and the explanation to standard error, so a script can
      // capture the command alone.
      std::printf("%s\n", jade::WireToUtf8(jade::PgDumpCommand(settings.DSN, target)).c_str());
    } else {
      PrintError("backup copies SQLite databases; back up the data source " + dsn + " with its database's own tools");
    }
    return 1;  // nothing was copied
  }
  try {
    auto result = jade::BackupSqlite(source, target, ShowProgress);
    std::printf("Backed up %s into %s: %lld pages, %lld bytes, integrity checked.\n",
                jade::WireToUtf8(result.source).c_str(), target.c_str(), result.pages, result.bytes);
    return 0;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}

int RunServer(bool headless, const jade::StartOptions& options) {
  jade::RaiseDescriptorLimit();  // before any port listens: the connection limit follows from it
  jade::EventLoop loop;
  jade::Clock clock;
  jade::Random random;
  std::unique_ptr<jade::ConsoleScreen> screen;
  if (headless || !isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO)) {
    screen = std::make_unique<jade::PlainScreen>();
  } else {
    screen = jade::MakeCursesScreen(loop, [&loop] { loop.Stop(); });
  }

  asio::signal_set signals(loop.Context(), SIGINT, SIGTERM);
  signals.async_wait([&loop](const std::error_code& ec, int) {
    if (!ec) loop.Stop();
  });

  int status = 0;
  {
    jade::Host host(loop, clock, random, *screen);
    // SIGHUP reloads the configuration (systemctl reload), as many times as it comes.
    asio::signal_set hangup(loop.Context(), SIGHUP);
    std::function<void()> await_hangup = [&] {
      hangup.async_wait([&](const std::error_code& ec, int) {
        if (ec) return;
        host.Reload();
        await_hangup();
      });
    };
    try {
      host.Start(options);
      host.PrepareDatabase();
      await_hangup();
      loop.Run();  // until the quit key, SIGINT or SIGTERM; nothing is written at shutdown
      host.Stop();
      status = host.ExitStatus();
    } catch (const jade::StartupError& e) {
      screen.reset();
      PrintError(e.what());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  bool headless = false;
  bool init_db = false;
  const char* backup_target = nullptr;
  jade::StartOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--base-port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535 - jade::kMaxRooms) {
        std::fprintf(stderr, "jade-server: --base-port needs a port from 1 to %d\n", 65535 - jade::kMaxRooms);
        return 2;
      }
      options.base_port = static_cast<int>(port);
    } else if (arg == "--serve" && i + 1 < argc) {
      std::string error;
      std::optional<jade::ServeList> serve = jade::ServeList::Parse(argv[++i], &error);
      if (!serve) {
        std::fprintf(stderr, "jade-server: %s\n", error.c_str());
        return 2;
      }
      options.serve = *serve;
    } else if (arg == "init-db") {
      init_db = true;
    } else if (arg == "backup" && i + 1 < argc) {
      backup_target = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "jade-server: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  try {
    jade::InitPasswordHashing();
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
  if (backup_target) return RunBackup(backup_target);
  return init_db ? RunInitDb() : RunServer(headless, options);
}
