#include "game/page_dispatch.h"

#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
#include "pages/page_table.h"

namespace jade {

namespace {

const PageRow* FindRow(std::span<const PageRow> table, const std::string& path) {
  for (const PageRow& row : table) {
    if (row.handler && path == row.page) return &row;
  }
  return nullptr;
}

// Runs one row: its pre-check, the handler, the frame.
void RunRow(const PageRow& row, Game& game, const HttpRequest& request, PageReply reply) {
  const char* required_cookie = row.pre_check == PreCheck::kIdCookie   ? "ID"
                                : row.pre_check == PreCheck::kMpCookie ? "MP"
                                                                       : nullptr;
  if (required_cookie && GetCookieValue(request.cookies, required_cookie).empty()) {
    return reply(PageAnswer(kNotLoggedInScript));
  }
  PageReply framed_reply = reply;
  if (row.framed) {
    framed_reply = [&game, reply](PageAnswer answer) {
      answer.body = game.definitions.PageHeader + answer.body + game.definitions.PageFooter;
      reply(std::move(answer));
    };
  }
  PageCall call(game, request, framed_reply);
  PageAnswer answer = row.handler(call);
  if (!call.Deferred()) framed_reply(std::move(answer));
}

}  // namespace

bool RunPage(std::span<const PageRow> table, Game& game, const HttpRequest& request, PageReply reply) {
  const PageRow* row = FindRow(table, request.path);
  if (row) RunRow(*row, game, request, std::move(reply));
  return row != nullptr;
}

PageReply ReplyOn(Connection& connection) {
  return [weak = std::weak_ptr<Connection>(connection.shared_from_this())](PageAnswer answer) {
    if (auto c = weak.lock(); c && c->IsOpen()) {
      SendPage(*c, answer.body, answer.extra_headers);
      if (answer.hold_reads_us > 0) c->PauseReading(answer.hold_reads_us);
      HttpService::AnswerSent(*c);
    }
  };
}

void HandleGameRequest(Game& game, Connection& connection, const HttpRequest& request) {
  bool get = request.method == HttpMethod::kGet;
  const PageRow* row = FindRow(get ? kGamePagesGet : kGamePagesPost, request.path);
  std::vector<DbRead> reads;
  if (row && row->reads) row->reads(request, reads);
  if (game.read_ahead.SetAside(connection, request, std::move(reads))) return;
  PageReply reply = ReplyOn(connection);
  if (row) return RunRow(*row, game, request, reply);
  if (get) return ServeStaticFile(connection, game.settings, request.path, request.modified_since);
  reply(PageAnswer());  // a POST to an unknown page: an empty answer
}

std::string ErrorPage(const Settings& settings) { return BuildMessagePage(settings, "L", "错误", "程序内部出错！"); }

void ServeStaticFile(Connection& connection, const Settings& settings, const std::string& path,
                     const std::string& modified_since) {
  auto answer = StaticFileAnswer(settings.WWWDir, path, modified_since);
  if (!answer) return SendErrorAnswer(connection, ErrorPage(settings));
  if (answer->missing) {
    std::string shown = path.empty() ? "index.htm" : path;
    return SendPage(connection, BuildMessagePage(settings, "L", "错误", "你要访问的文件" + shown + "不存在。"));
  }
  connection.Send(std::move(answer->head));
  if (answer->body) connection.Send(answer->body);
}

HttpService::Handlers ServiceHandlers(Game& game, HttpService::RequestHandler on_request,
                                      std::function<void(Connection&)> on_close) {
  return {.is_banned = [&game](const std::string& peer) { return game.access.IsBanned(peer); },
          .on_request = std::move(on_request),
          .on_close = std::move(on_close),
          .is_net_bar = [&game](const std::string& peer) { return game.access.IsNetBar(peer); },
          .log = [&game](const std::string& line) { game.AddLogLine(line); },
          .error_page = [&game] { return ErrorPage(game.settings); }};
}

PageAnswer ExitPage(PageCall&) {
  return {"<script>history.go(-3)</script>", SetCookie("ID", "") + SetCookie("PwdS", "") + SetCookie("Pwd", "") + SetCookie("Rnd", "")};
}

}  // namespace jade
