#include "game/page_dispatch.h"

#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

const PageRow* FindRow(std::span<const PageRow> table, const std::string& path) {
  for (const PageRow& row : table) {
    // A row without a handler does not end the search, so a later row for the same page can still
    // match.
    if (row.handler && path == row.page) return &row;
  }
  return nullptr;
}

// The row's session check, then the handler.
PageAnswer RunHandler(const PageRow& row, PageCall& call) {
  if (row.session.use != SessionUse::kNone) call.session = CheckSession(call.game, call.request, row.session.columns);
  if (row.session.use == SessionUse::kRequired && !call.session.Valid()) return call.session.Refusal(call.game.settings);
  return row.handler(call);
}

// Runs one row: the cross-site test, its pre-check, the session check and the handler inside
// the row's guard, the frame.
void RunRow(const PageRow& row, Game& game, const HttpRequest& request, PageReply reply) {
  if (RefusedAsCrossSite(game, request, row.effect)) {
    return reply(PageAnswer(BuildMessagePage(game.settings, "L", "提示", kCrossSiteRefusal)));
  }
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
  PageCall call(game, request, framed_reply, row.failure);
  auto run = [&] { return RunHandler(row, call); };
  PageAnswer answer = row.failure.text ? GuardedBy(game, call.site, [&] { return call.Fail(); }, run) : run();
  if (!call.Deferred()) framed_reply(std::move(answer));
}

}  // namespace

PageSite SiteOf(const HttpRequest& request) {
  int id = FormNumber(GetCookieValue(request.cookies, "ID"));
  return {request.path, id != 0 ? id : FormNumber(GetFormValue(request.Form(), "ID")), request.peer_address};
}

GuardSite GuardSiteOf(const PageSite& site) {
  std::string page = site.page.empty() ? "/" : site.page;  // the login form posts to the root
  return {"页面 " + page, site.character, site.address};
}

std::string FailureAnswer(const Settings& settings, const PageFailure& failure) {
  if (!failure.icon) return failure.text;
  return BuildMessagePage(settings, failure.icon, failure.title, failure.text);
}

std::function<bool()> PageCall::SessionHolds() const {
  return [&game = game, id = session.id, token = GetCookieValue(request.cookies, "Rnd")] {
    return CheckVisitorSession(game, id, token, column::kId).Valid();
  };
}

PageAnswer PageCall::Fail() const { return FailureAnswer(game.settings, failure_); }

bool RunPage(std::span<const PageRow> table, Game& game, const HttpRequest& request, PageReply reply) {
  const PageRow* row = FindRow(table, request.path);
  if (row) RunRow(*row, game, request, std::move(reply));
  return row != nullptr;
}

namespace {

// The port of a Host header ("h:5051", "[::1]:5051"); 0 without one.
int HostPort(std::string_view host) {
  std::optional<int> port = ParseInt32(SplitAuthority(host).port);
  return port && *port > 0 && *port <= 65535 ? *port : 0;
}

}  // namespace

std::vector<int> OwnPagePorts(Game& game, const HttpRequest& request) {
  int base = game.GamePort();
  int public_port = request.via_proxy && request.local_port != 0 ? HostPort(request.host) : 0;
  if (public_port != 0) base += public_port - request.local_port;
  std::vector<int> ports;
  for (int k = 0; k <= game.RoomCount(); ++k) ports.push_back(base + k);
  return ports;
}

bool RefusedAsCrossSite(Game& game, const HttpRequest& request, PageEffect effect) {
  return effect == PageEffect::kChanges && IsCrossSiteRequest(request, OwnPagePorts(game, request));
}

std::string FramePolicyHeader(Game& game, const HttpRequest& request) {
  std::string host = request.host.substr(0, request.host.starts_with("[") ? request.host.find(']') + 1
                                                                          : request.host.rfind(':'));
  std::string line = "\r\nContent-Security-Policy: frame-ancestors 'self'";
  // Only a host name of the usual characters goes into the header; anything else gets 'self'.
  bool plain = !host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:") ==
                                    std::string::npos;
  if (plain) {
    std::string scheme = request.secure ? " https://" : " http://";
    for (int port : OwnPagePorts(game, request)) line += scheme + host + ":" + std::to_string(port);
  }
  return line;
}

PageReply ReplyOn(Connection& connection, const HttpRequest& request, std::string extra_headers, PageTiming timing) {
  return [weak = std::weak_ptr<Connection>(connection.shared_from_this()), extra = std::move(extra_headers), timing,
          secure = request.secure](PageAnswer answer) {
    timing.Answered();
    if (auto c = weak.lock(); c && c->IsOpen()) {
      if (!extra.empty()) answer.extra_headers += extra;
      SendPage(*c, answer.body, answer.extra_headers, secure);
      if (answer.hold_reads_us > 0) c->PauseReading(answer.hold_reads_us);
      HttpService::AnswerSent(*c);
    }
  };
}

PageTiming TimingOf(Game& game, PageKind kind, const HttpRequest& request) {
  return {&game.page_stats, &game.GetClock(), kind, request.received_us};
}

void HandleGameRequest(Game& game, const PageTables& pages, Connection& connection, const HttpRequest& request) {
  bool get = request.method == HttpMethod::kGet;
  const PageRow* row = FindRow(get ? pages.get : pages.post, request.path);
  std::vector<DbRead> reads;
  if (row && row->reads) row->reads(request, reads);
  if (game.read_ahead.SetAside(connection, request, std::move(reads))) return;
  std::string frame_policy = FramePolicyHeader(game, request);
  if (get && !row) {
    ServeStaticFile(connection, game.settings, request.path, request.modified_since, frame_policy);
    return TimingOf(game, PageKind::kStatic, request).Answered();
  }
  PageReply reply = ReplyOn(connection, request, std::move(frame_policy), TimingOf(game, PageKind::kPage, request));
  if (row) return RunRow(*row, game, request, reply);
  reply(PageAnswer());  // a POST to an unknown page: an empty answer
}

std::string ErrorPage(const Settings& settings) { return BuildMessagePage(settings, "L", "错误", "程序内部出错！"); }

void ServeStaticFile(Connection& connection, const Settings& settings, const std::string& path,
                     const std::string& modified_since, std::string_view extra_headers) {
  auto answer = StaticFileAnswer(settings.WWWDir, path, modified_since);
  if (!answer) return SendErrorAnswer(connection, ErrorPage(settings));
  if (answer->missing) {
    std::string shown = path.empty() ? "index.htm" : HtmlText(path);
    return SendPage(connection, BuildMessagePage(settings, "L", "错误", "你要访问的文件" + shown + "不存在。"),
                    extra_headers);
  }
  // The head ends with the blank line's "\r\n", so the insertion point is two bytes before its
  // end. The extra lines lose their leading "\r\n" and gain a trailing one: "A: b\r\n\r\n" with
  // "\r\nX: y" becomes "A: b\r\nX: y\r\n\r\n".
  if (!extra_headers.empty()) answer->head.insert(answer->head.size() - 2, std::string(extra_headers.substr(2)) + "\r\n");
  connection.Send(std::move(answer->head));
  if (answer->body) connection.Send(answer->body);
}

// The lambdas hold game by reference, so it must outlive the service that is given these handlers.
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
