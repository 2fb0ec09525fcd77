#include "http/page_dispatch.h"

#include "host/console.h"
#include "http/page_frame.h"
#include "http/response.h"
#include "pages/page_table.h"

namespace jade {

std::optional<PageAnswer> RunPage(std::span<const PageRow> table, TfrmMain& console, const HttpRequest& request) {
  for (const PageRow& row : table) {
    if (!row.handler || request.path != row.page) continue;
    const char* required_cookie = row.pre_check == PreCheck::kIdCookie   ? "ID"
                                  : row.pre_check == PreCheck::kMpCookie ? "MP"
                                                                         : nullptr;
    if (required_cookie && GetCookieValue(request.cookies, required_cookie).empty()) {
      return PageAnswer(kNotLoggedInScript);
    }
    PageAnswer answer = row.handler(console, request);
    if (row.framed) answer.body = console.definitions.PageHeader + answer.body + console.definitions.PageFooter;
    return answer;
  }
  return std::nullopt;
}

void HandleGameRequest(TfrmMain& console, Connection& connection, const HttpRequest& request) {
  bool get = request.method == HttpMethod::kGet;
  auto answer = RunPage(get ? kGamePagesGet : kGamePagesPost, console, request);
  if (answer) {
    SendPage(connection, answer->body, answer->extra_headers);
  } else if (get) {
    ServeStaticFile(connection, console.settings, request.path, request.modified_since);
  }  // a POST to an unknown page gets no answer
}

PageAnswer ExitPage(TfrmMain&, const HttpRequest&) {
  return {"<script>history.go(-3)</script>",
          "\r\nSet-Cookie: ID=; path=/\r\nSet-Cookie: PwdS=; path=/\r\nSet-Cookie: Pwd=; path=/"
          "\r\nSet-Cookie: Rnd=; path=/"};
}

}  // namespace jade
