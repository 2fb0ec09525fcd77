// The administration service's pages in this process, on each database engine (SQLite
// in memory; PostgreSQL when make test runs one): the game of the page tests with an
// operator account, the operator session, and helpers that run a page the way the
// service does, from the address in peer_.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "admin/admin_pages.h"
#include "pages/page_test_support.h"

namespace jade::test {

class AdminTest : public PageTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override;
  void TearDown() override;

  PageAnswer AdminGet(const std::string& path, const std::string& query = "", const std::string& cookies = "");
  PageAnswer AdminPost(const std::string& path, const std::string& body, const std::string& cookies = "");
  // Logs operator 1 in with kPassword from peer_; the cookie text of the session.
  std::string LogIn();
  // The form token field of the session, for a body: "&FormToken=...".
  std::string TokenField() const;
  // The audit rows as "kind|outcome", oldest first.
  std::vector<std::string> AuditKinds();

  static constexpr const char* kPassword = "jade-ops";
  OperatorSession session_;
  AutoQuiz quiz_{game_};
  std::optional<OperatorSql> sql_{std::in_place, game_};  // closed before the database goes

 private:
  PageAnswer Run(HttpRequest request);
  std::unique_ptr<TestDatabase> db_holder_;
};

// The same with operator 1 logged in: cookies_ is the session's cookie text.
class LoggedInAdminTest : public AdminTest {
 protected:
  void SetUp() override;
  std::string cookies_;
};

// Runs a parameterised admin test on both engines.
#define JADE_ADMIN_ENGINES(suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const auto& info) { return std::string(info.param); })

}  // namespace jade::test
