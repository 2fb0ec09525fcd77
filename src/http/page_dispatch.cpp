/*
 * Finds the page row for a request, runs its handler and sends the answer through a reply
 * callback. HandleGameRequest builds the callback with ReplyOn, and RunPage wraps it in the page
 * frame where the row asks for that. A handler can answer at once by returning, or defer and have
 * the reply called later.
 */
#include "http/page_dispatch.h"

#include "host/console.h"
#include "http/http_service.h"
#include "http/page_frame.h"
#include "http/response.h"
#include "pages/page_table.h"

namespace jade {

// True means a row took the request, even if its answer is still to come; false means reply was
// not called.
bool RunPage(std::span<const PageRow> table, TfrmMain& console, const HttpRequest& request, PageReply reply) {
  for (const PageRow& row : table) {
    if (!row.handler || request.path != row.page) continue;
    const char* required_cookie = row.pre_check == PreCheck::kIdCookie   ? "ID"
                                  : row.pre_check == PreCheck::kMpCookie ? "MP"
                                                                         : nullptr;
    // An empty cookie counts as missing. This answer goes out through the bare reply, without the
    // frame.
    if (required_cookie && GetCookieValue(request.cookies, required_cookie).empty()) {
      reply(PageAnswer(kNotLoggedInScript));
      return true;
    }
    PageReply framed_reply = reply;
    if (row.framed) {
      // reply is captured by value because a deferred answer may come after RunPage has returned;
      // console is held by reference and must still exist then.
      framed_reply = [&console, reply](PageAnswer answer) {
        answer.body = console.definitions.PageHeader + answer.body + console.definitions.PageFooter;
        reply(std::move(answer));
      };
    }
    PageCall call(console, request, framed_reply);
    PageAnswer answer = row.handler(call);
    // For a deferred call the returned answer is discarded.
    if (!call.Deferred()) framed_reply(std::move(answer));
    return true;
  }
  return false;
}

PageReply ReplyOn(Connection& connection) {
  // The weak pointer lets a connection go away while its answer is pending; the answer is then
  // dropped.
  return [weak = std::weak_ptr<Connection>(connection.shared_from_this())](PageAnswer answer) {
    if (auto c = weak.lock(); c && c->IsOpen()) {
      SendPage(*c, answer.body, answer.extra_headers);
      HttpService::AnswerSent(*c);
    }
  };
}

void HandleGameRequest(TfrmMain& console, Connection& connection, const HttpRequest& request) {
  bool get = request.method == HttpMethod::kGet;
  PageReply reply = ReplyOn(connection);
  if (RunPage(get ? kGamePagesGet : kGamePagesPost, console, request, reply)) return;
  // Static files go straight to the connection, not through reply.
  if (get) return ServeStaticFile(connection, console.settings, request.path, request.modified_since);
  reply(PageAnswer());  // a POST to an unknown page: an empty answer
}

PageAnswer ExitPage(PageCall&) {
  // The empty values overwrite the session cookies under the same path.
  return {"<script>history.go(-3)</script>",
          "\r\nSet-Cookie: ID=; path=/; SameSite=Lax\r\nSet-Cookie: PwdS=; path=/; SameSite=Lax"
          "\r\nSet-Cookie: Pwd=; path=/; SameSite=Lax\r\nSet-Cookie: Rnd=; path=/; SameSite=Lax"};
}

}  // namespace jade
