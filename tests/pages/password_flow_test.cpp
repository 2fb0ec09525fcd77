// The one password flow: it acts only when every secret matched and the row read again
// still holds what was checked; otherwise the wrong answer, and an error is logged.
#include "pages/password_flow.h"

#include "db/characters.h"
#include "pages/page_test_support.h"
#include "platform/password_hash.h"

namespace jade {
namespace {

class PasswordFlowTest : public test::PageTest {
 protected:
  PageAnswer Run(PasswordFlow flow, PasswordAction action) {
    auto slot = std::make_shared<std::optional<PageAnswer>>();
    RunPasswordFlow(game_, {peer_, [slot](PageAnswer a) { *slot = std::move(a); }}, std::move(flow), std::move(action));
    test::RunLoopUntil(loop_, [&] { return slot->has_value(); });
    return slot->value_or(PageAnswer("<no answer>"));
  }
};

TEST_F(PasswordFlowTest, ActsOnlyOnARowThatStillHoldsWhatWasChecked) {
  struct Case {
    const char* what;
    const char* typed;
    const char* meanwhile;  // SQL run between the check and the second read
    const char* answer;
  } cases[] = {
      {"all holds", "pw", "", "acted"},
      {"a wrong secret", "px", "", "wrong"},
      {"the secret changed", "pw", "update Y set C1='x'", "wrong"},
      {"the name changed", "pw", "update Y set C3='丙丁'", "wrong"},
      {"the row is gone", "pw", "delete from Y", "wrong"},
      {"the database fails", "pw", "drop table Y", "failure"},  // last: the table stays gone
  };
  int id = 0;
  for (const auto& c : cases) {
    id = AddCharacter("甲乙");
    std::string stored = ScramblePassword(true, 10, "pw");  // a legacy value, to be replaced by a hash
    Characters(Db()).Set(id, column::kPassword, stored);
    std::string meanwhile = c.meanwhile;
    PasswordFlow flow{.secrets = {{column::kPassword, stored, c.typed}},
                      .kept = {{column::kName, "甲乙"}},
                      .new_secrets = {"new"},
                      .reread = [this, id, meanwhile] {
                        if (!meanwhile.empty()) Db().Execute(meanwhile);
                        return Characters(Db()).Read(id, {column::kPassword, column::kName});
                      },
                      .wrong = "wrong",
                      .guard = {{"Flow.xsl", id}, "failure"}};
    auto answer = Run(std::move(flow), [](const PasswordMatch& m) -> PageAnswer {
      bool hashed = IsPasswordHash(m.checked.at(0).rehash) && IsPasswordHash(m.hashes.at(0));
      return hashed ? "acted" : "not hashed";
    });
    EXPECT_EQ(answer.body, c.answer) << c.what;
  }
  const std::string& line = screen_.lines.back();
  EXPECT_EQ(line.substr(line.find(' ', 11)), " 页面 Flow.xsl 出错（角色 " + std::to_string(id) + "）：no such table: Y");
}

}  // namespace
}  // namespace jade
