// The page tables and their dispatcher. A row names a page, the check the dispatcher makes
// before the handler runs, and whether the answer is wrapped in the page frame; the
// dispatcher tries the rows in order. A row without a handler is a page not offered yet:
// it is passed over as if it were absent.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "http/request.h"
#include "platform/tcp_service.h"

namespace jade {

class TfrmMain;

struct PageAnswer {
  PageAnswer() = default;
  PageAnswer(std::string b) : body(std::move(b)) {}
  PageAnswer(const char* b) : body(b) {}
  PageAnswer(std::string b, std::string headers) : body(std::move(b)), extra_headers(std::move(headers)) {}
  std::string body;           // "" leaves the request unanswered
  std::string extra_headers;  // each line starts with "\r\n"
};

using PageHandler = PageAnswer (*)(TfrmMain& console, const HttpRequest& request);

enum class PreCheck {
  kNone,
  kIdCookie,  // the ID cookie must be there
  kMpCookie,  // the MP cookie must be there
};

struct PageRow {
  const char* page;
  PreCheck pre_check;
  bool framed;
  PageHandler handler;
};

// Runs the first row of the table for the request's path, with its pre-check and frame;
// nullopt when no row has that page.
std::optional<PageAnswer> RunPage(std::span<const PageRow> table, TfrmMain& console, const HttpRequest& request);

// The game port: GET pages, else static files; POST pages, else no answer.
void HandleGameRequest(TfrmMain& console, Connection& connection, const HttpRequest& request);

// Log out: empties the session cookies and goes three pages back.
PageAnswer ExitPage(TfrmMain& console, const HttpRequest& request);

}  // namespace jade
