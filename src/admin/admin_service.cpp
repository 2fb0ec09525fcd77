#include "admin/admin_service.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cctype>
#include <system_error>
#include <utility>

#include "admin/admin_pages.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
#include "pages/list_page.h"

namespace jade {

namespace {

constexpr int64_t kCountTickMs = 5000;

constexpr std::array<std::string_view, 9> kServedExtensions = {".htm", ".html", ".js",  ".css", ".gif",
                                                               ".jpg", ".jpeg", ".png", ".ico"};

// The in-page message page draws its icon as a letter of the Wingdings font, which a browser
// without that font shows as the letter itself: the operators' pages get faces that every
// font has (J success, L refusal). With MsgBoxType set the messages go to ADMDir's MsgBox.htm.
const std::pair<std::string_view, std::string_view> kMessageIcons[] = {
    {"<font face=\"Wingdings\" color=\"#0099FF\" style=\"font-size:32pt\">J</font>",
     "<font color=\"#0099FF\" style=\"font-size:32pt\">&#9786;</font>"},
    {"<font face=\"Wingdings\" color=\"#0099FF\" style=\"font-size:32pt\">L</font>",
     "<font color=\"#0099FF\" style=\"font-size:32pt\">&#9785;</font>"},
};

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 give where char is signed.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool IsServableAdminFile(std::string_view path) {
  if (path.empty()) return true;  // index.htm
  if (!IsSafeStaticPath(path)) return false;
  std::string lower = LowerCase(path);
  return std::any_of(kServedExtensions.begin(), kServedExtensions.end(),
                     [&](std::string_view ext) { return lower.ends_with(ext); });
}

std::string WithMessageIcons(std::string page) {
  for (const auto& [letter, face] : kMessageIcons) {
    if (size_t at = page.find(letter); at != std::string::npos) page.replace(at, letter.size(), face);
  }
  return page;
}

// With AdminPort 90 and a game port 1000 above the default, the result is 1090. The 0 that stands
// for no service must not reach Start, which throws for it.
int AdminServicePort(int admin_port_setting, int game_port) {
  if (admin_port_setting <= 0) return 0;
  return admin_port_setting + game_port - kDefaultGamePort;
}

AdminService::AdminService(Game& game, int port, size_t status_row, Serves serves)
    : game_(game),
      port_(port),
      status_row_(status_row),
      serves_(serves),
      quiz_(game),
      sql_(game),
      monitor_(game.Loop()),
      dashboard_(game),
      count_timer_(game.Loop(), kCountTickMs, [this] { OnConnectionCountTick(); }) {
  auto handlers = ServiceHandlers(game, [this](Connection& c, const HttpRequest& r) { HandleRequest(c, r); });
  // Unadmitted addresses are closed at connect, without an answer.
  handlers.is_banned = [&game](const std::string& peer) { return !IsAdmittedAddress(game.settings.EnabledIP, peer); };
  handlers.error_page = [&game] { return WithMessageIcons(ErrorPage(game.settings)); };
  http_ = std::make_unique<HttpService>(game.Loop(), game.GetClock(), game.settings, game.Connections(),
                                        std::move(handlers));
}

AdminService::~AdminService() = default;

void AdminService::Start() {
  if (port_ < 1 || port_ > 65535) throw StartupError("the administration port " + std::to_string(port_) + " is no port");
  try {
    // Only loopback is admitted: nothing else need reach the port at all (on the loopback
    // address of ListenAddress when it is one: processes of one machine keep apart so).
    const std::string& listen = game_.settings.ListenAddress;
    bool loopback_only = game_.settings.EnabledIP.empty();
    std::string loopback = listen.starts_with("127.") ? listen : "127.0.0.1";
    http_->Listen(static_cast<uint16_t>(port_), loopback_only ? loopback : listen);
  } catch (const std::system_error& e) {
    throw StartupError("cannot listen on the administration port " + std::to_string(port_) + ": " +
                       e.code().message());
  }
  try {
    game_.Db().Query("select ID from A LIMIT 1");
  } catch (const std::exception&) {
    // Only a first touch of the operators' table; the login reports its own errors.
  }
  StatusRow row = game_.View().rows.size() > status_row_ ? game_.View().rows[status_row_] : StatusRow{};
  row.caption = std::to_string(port_);
  row.state = "启动";
  game_.SetStatusRow(status_row_, row);
  game_.AddLogLine((serves_ == Serves::kOperators ? " 管理区端口" : " 监控端口") + std::to_string(port_) + "侦听。");
  count_timer_.Start();
  monitor_.started_seconds = game_.GetClock().NowSeconds();
  monitor_.stalls.Start();
  dashboard_.Start();
}

void AdminService::OnConnectionCountTick() {
  std::string count = std::to_string(http_->ConnectionCount());
  // The size test guards the index, and an unchanged count skips the update.
  if (game_.View().rows.size() <= status_row_ || game_.View().rows[status_row_].sockets == count) return;
  StatusRow row = game_.View().rows[status_row_];
  row.sockets = count;
  game_.SetStatusRow(status_row_, row);
}

void AdminService::HandleRequest(Connection& connection, const HttpRequest& request) {
  if (!IsAdmittedHost(game_.settings.EnabledIP, game_.settings.AdminHosts, request.host)) {
    connection.Send(RefusalAnswer(421));  // a foreign name that leads here: not routed at all
    return connection.CloseAfterSending();
  }
  if (request.method == HttpMethod::kGet) {
    if (std::optional<std::string> answer = MonitoringAnswer(game_, monitor_, request.path)) {
      return connection.Send(std::move(*answer));  // sent at once: the service finishes it
    }
  }
  if (serves_ == Serves::kMonitoringOnly) {
    connection.Send(PlainAnswer(404, "text/plain; charset=utf-8", "the operators' pages are served by another process\n"));
    return;
  }
  PageReply reply = [send = ReplyOn(connection, request)](PageAnswer answer) {
    answer.body = WithMessageIcons(std::move(answer.body));
    send(std::move(answer));
  };
  if (RunAdminPage(game_, {session_, quiz_, sql_}, request, reply)) return;
  if (request.method == HttpMethod::kGet) return ServeAdminFile(connection, request);
  reply(PageAnswer());  // a POST to an unknown page: an empty answer
}

void AdminService::ServeAdminFile(Connection& connection, const HttpRequest& request) {
  const std::string& path = request.path;
  std::optional<StaticAnswer> answer = StaticAnswer{"", nullptr, true};
  if (IsServableAdminFile(path)) answer = StaticFileAnswer(game_.settings.ADMDir, path, request.modified_since);
  if (!answer) return SendErrorAnswer(connection, WithMessageIcons(ErrorPage(game_.settings)));
  if (answer->missing) {
    std::string shown = path.empty() ? "index.htm" : HtmlText(path);
    // Always in the page: with MsgBoxType set, a missing MsgBox.htm would send the browser to
    // itself for ever.
    Settings in_page = game_.settings;
    in_page.MsgBoxType = 0;
    SendPage(connection, WithMessageIcons(BuildMessagePage(in_page, "L", "错误", "你要访问的文件" + shown + "不存在。")));
  } else {
    connection.Send(std::move(answer->head));
    if (answer->body) connection.Send(answer->body);
  }
  HttpService::AnswerSent(connection);
}

}  // namespace jade
