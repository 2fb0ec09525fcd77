// A game in this process for page tests: an in-memory SQLite database with the schema,
// the sample site's definition files, a pinned clock, cheap password hashing (done inline
// unless a test asks for the real threads), and helpers that run a page the way the game
// port does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "catalog/page_table.h"
#include "game/game.h"
#include "game/page_dispatch.h"
#include "game/page_frame.h"
#include "test_support.h"

namespace jade::test {

class PageTest : public ::testing::Test {
 protected:
  explicit PageTest(bool inline_password_work = true);

  Database& Db() { return game_.Db(); }
  // Runs a page of the game port; the answer (also one given after password work).
  PageAnswer Get(const std::string& path, const std::string& query = "", const std::string& cookies = "");
  PageAnswer Post(const std::string& path, const std::string& body, const std::string& cookies = "");
  // A POST whose answer is not waited for; Await runs the loop until it is there.
  using AnswerSlot = std::shared_ptr<std::optional<PageAnswer>>;
  AnswerSlot SendPost(const std::string& path, const std::string& body, const std::string& cookies = "");
  PageAnswer Await(const AnswerSlot& slot);

  // The request of a GET (query without the "&" around it) or of a POST (its body).
  static HttpRequest GetRequest(const std::string& path, const std::string& query, const std::string& cookies);
  static HttpRequest PostRequest(const std::string& path, const std::string& body, const std::string& cookies);

  // A character row written directly; returns its ID. Columns as "C3='甲乙',N6=5".
  int AddCharacter(const std::string& name, const std::string& extra_assignments = "");
  // Registers and logs in through the pages; returns the cookie text of the session.
  std::string RegisterAndLogin(const std::string& name, const std::string& password, int* id = nullptr);
  // The cookie text a browser would send back after an answer's Set-Cookie lines.
  static std::string CookiesFrom(const PageAnswer& answer);

  EventLoop loop_;
  FixedClock clock_{kTestNow};
  Random random_{7};
  MemoryScreen screen_;
  Game game_;
  std::string peer_ = "10.1.2.3";  // the address of the requests sent from now on

 private:
  AnswerSlot Send(HttpRequest request);
};

// Whether a message page carries the text.
inline bool Says(const PageAnswer& answer, const std::string& text) {
  return answer.body.find(text) != std::string::npos;
}

}  // namespace jade::test
