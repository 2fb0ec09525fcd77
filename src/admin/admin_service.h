// The administration service (AdminService): a small HTTP service of its own on AdminPort
// for the game's operators. It admits only the networks of EnabledIP (only loopback when
// that is empty, and then it listens on loopback alone), answers only requests naming an
// admitted host (IsAdmittedHost), keeps the one operator session and the automatic quiz, routes the pages
// of its page table and serves the operators' static files from ADMDir; its tick shows its
// connection count in the console's status list. It also answers monitoring (metrics.h).
#pragma once

#include <memory>

#include "admin/auto_quiz.h"
#include "admin/dashboard.h"
#include "admin/metrics.h"
#include "admin/operator_session.h"
#include "admin/operator_sql.h"
#include "http/http_service.h"
#include "platform/timer.h"

namespace jade {

class Game;

class AdminService {
 public:
  // status_row: the service's row of the console's status list. A process of a site on
  // several processes that does not serve the operators answers only monitoring there.
  enum class Serves { kOperators, kMonitoringOnly };
  AdminService(Game& game, int port, size_t status_row, Serves serves = Serves::kOperators);
  ~AdminService();
  AdminService(const AdminService&) = delete;
  AdminService& operator=(const AdminService&) = delete;

  // Listens on the port; throws StartupError when it cannot.
  void Start();
  int Port() const { return port_; }

  // Writes the number of open connections into the status row.
  void OnConnectionCountTick();

  // Answers one request: a page of the page table, else a file of ADMDir (GET) or an
  // empty answer (POST).
  void HandleRequest(Connection& connection, const HttpRequest& request);

  OperatorSession& Session() { return session_; }
  AutoQuiz& Quiz() { return quiz_; }

 private:
  void ServeAdminFile(Connection& connection, const HttpRequest& request);

  Game& game_;
  int port_;
  size_t status_row_;
  Serves serves_;
  OperatorSession session_;
  AutoQuiz quiz_;
  OperatorSql sql_;
  Monitor monitor_;
  DashboardSampler dashboard_;
  std::unique_ptr<HttpService> http_;
  Timer count_timer_;
};

// Whether a page name is a file the service may send: a web file (.htm, .html, .js, .css
// or a picture) whose path stays inside ADMDir. The settings and the database never are.
bool IsServableAdminFile(std::string_view path);

// A page of the service with its message icon drawn as a face rather than a Wingdings letter.
std::string WithMessageIcons(std::string page);

// The port of the service: AdminPort moved by as much as the game port was (--base-port);
// 0 when there is none.
int AdminServicePort(int admin_port_setting, int game_port);

}  // namespace jade
