// The automatic quiz and the reload on a whole server in this process (rooms with open
// streams, jade.ini and the room files of a site copy), with the clock and the generator
// pinned: each tick of Timer2 poses a line of the bank in every room's stream and the
// fourth tick of a bank of three stops the timer; a reload rereads the settings, the
// definition files or one room's file and keeps what the ports, rooms and database were
// opened with.
#include "admin/admin_pages.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "chat/room_commands.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade::test {
namespace {

class AdminOnServerTest : public ::testing::Test {
 protected:
  // A page of the administration service from the operator's address; with_token: the
  // session's form token goes along.
  PageAnswer Admin(HttpMethod method, const std::string& path, const std::string& form, bool with_token = true) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    std::string fields = "&" + form + (with_token ? std::string("&") + kFormTokenField + "=" + session_.form_token : "") + "&";
    (method == HttpMethod::kGet ? r.params : r.body) = fields;
    r.cookies = std::string(" ") + kAdminCookie + "=" + session_.token + ";";
    r.peer_address = session_.address;
    std::optional<PageAnswer> answer;
    EXPECT_TRUE(RunAdminPage(server_.game, {session_, quiz_, sql_}, r, [&](PageAnswer a) { answer = std::move(a); }));
    return answer.value_or(PageAnswer("<no answer>"));
  }
  PageAnswer Reload(const std::string& a, bool with_token = true) {
    return Admin(HttpMethod::kGet, "LoadINI.xsl", "A=" + a, with_token);
  }
  std::string Said(const std::string& text) { return BuildMessagePage(server_.game.settings, "J", "提示", text); }
  std::vector<std::string> AuditKinds() {
    std::vector<std::string> kinds;
    for (auto rows = server_.game.Db().Query("select Kind,Outcome from admin_audit order by ID"); !rows.Eof(); rows.Next()) {
      kinds.push_back(rows.Text("Kind") + "|" + rows.Text("Outcome"));
    }
    return kinds;
  }
  void ChangeKey(const std::string& file, const std::string& key, const std::string& value) {
    std::string text = *ReadWholeFile(file);
    size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + "=" + value);
    server_.site.Write(file, text);
  }

  ChatServer server_;
  AutoQuiz quiz_{server_.game};
  OperatorSql sql_{server_.game};
  OperatorSession session_ = OperatorSession::Open(1, "127.0.0.1", server_.clock.NowSeconds());
};

TEST_F(AdminOnServerTest, EachTickPosesALineOfTheBankInEveryRoomsStreamUntilTheBankIsEmpty) {
  Browser first(server_), second(server_);
  first.Watch("观众甲", 1);
  second.Watch("观众乙", 2);
  server_.site.Write("admin/quiz.txt", "天下第一 张三|李四\r\n无空格的行\n\"好\"问题 好\n");
  EXPECT_EQ(Admin(HttpMethod::kPost, "AutoChuTi.xsl", "Time=60&TiKu=quiz.txt").body, Said("操作成功，共有3题。"));
  EXPECT_TRUE(quiz_.Timer2().Enabled());
  EXPECT_EQ(quiz_.Timer2().Interval(), 60000);

  std::vector<std::string> lines = quiz_.Bank();
  for (int tick = 0; tick < 3; ++tick) {
    uint64_t seed = 5 + static_cast<uint64_t>(tick);
    server_.random.Seed(seed);  // the draw of the tick
    Random twin(seed);
    std::string line = lines[static_cast<size_t>(twin.Below(static_cast<int>(lines.size())))];
    lines.erase(std::find(lines.begin(), lines.end(), line));
    quiz_.Timer2().Fire();
    EXPECT_EQ(quiz_.Bank(), lines);
    std::string one = first.Stream(), two = second.Stream();
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
      EXPECT_EQ(one.find("出题"), std::string::npos) << line;  // used up, nothing posed
      continue;
    }
    std::string question = line.substr(0, blank + 1);
    question.erase(std::remove(question.begin(), question.end(), '"'), question.end());
    for (const std::string& stream : {one, two}) {
      EXPECT_NE(stream.find("系统自动"), std::string::npos) << stream;
      EXPECT_NE(stream.find("<script>parent.DB(\"[出题] <b>" + question + "</b>\");</script>"), std::string::npos)
          << stream;
    }
    EXPECT_EQ(CurrentQuiz(server_.game).question, question);
    EXPECT_EQ(CurrentQuiz(server_.game).answers, "|" + line.substr(blank + 1) + "|");
    EXPECT_EQ(CurrentQuiz(server_.game).setter, "");
  }
  EXPECT_TRUE(quiz_.Timer2().Enabled());
  quiz_.Timer2().Fire();
  EXPECT_FALSE(quiz_.Timer2().Enabled());
}

TEST_F(AdminOnServerTest, EitherOfTwoAnswersOfABankLineIsRight) {
  Browser player(server_);
  player.Watch("答题人", 1);
  server_.site.Write("admin/one.txt", "天下第一 张三|李四\n");
  EXPECT_EQ(Admin(HttpMethod::kPost, "AutoChuTi.xsl", "Time=1&TiKu=one.txt").body, Said("操作成功，共有1题。"));
  quiz_.Timer2().Fire();
  EXPECT_NE(player.Stream().find("<b>天下第一 </b>"), std::string::npos);
  server_.clock.Advance(10);
  Answer said = player.Command("回答", "李四");
  std::string stream = player.Stream();
  EXPECT_NE(stream.find("答对题目"), std::string::npos) << WireToUtf8(said.body) << WireToUtf8(stream);
  EXPECT_TRUE(CurrentQuiz(server_.game).question.empty());
}

TEST_F(AdminOnServerTest, AQuizNeedsAPeriodOfASecondAndABankInsideTheOperatorsDirectory) {
  server_.site.Write("admin/quiz.txt", "问 答\n");
  server_.site.Write("secret.txt", "密码 在此\n");
  server_.site.Write("admin/empty.txt", "");
  struct Case {
    const char* form;
    const char* text;
  } cases[] = {
      {"Time=0&TiKu=quiz.txt", "出题间隔不能小于1秒。"},
      {"Time=-5&TiKu=quiz.txt", "出题间隔不能小于1秒。"},
      {"Time=60&TiKu=../secret.txt", "题库文件不存在。"},
      {"Time=60&TiKu=..%2Fjade.ini", "题库文件不存在。"},
      {"Time=60&TiKu=%2Fetc%2Fpasswd", "题库文件不存在。"},
      {"Time=60&TiKu=../jade.ini", "题库文件不存在。"},
      {"Time=60&TiKu=nowhere.txt", "题库文件不存在。"},
      {"Time=60&TiKu=", "题库文件不存在。"},
  };
  // A refused request must leave neither a running timer nor a loaded bank behind.
  for (const auto& c : cases) {
    EXPECT_EQ(Admin(HttpMethod::kPost, "AutoChuTi.xsl", c.form).body, Said(c.text)) << c.form;
    EXPECT_FALSE(quiz_.Timer2().Enabled()) << c.form;
    EXPECT_TRUE(quiz_.Bank().empty()) << c.form;
  }
  // Not a number: the designed five minutes.
  EXPECT_EQ(Admin(HttpMethod::kPost, "AutoChuTi.xsl", "Time=abc&TiKu=quiz.txt").body, Said("操作成功，共有1题。"));
  EXPECT_EQ(quiz_.Timer2().Interval(), 300000);
  // The timer is still running from the request before, so this also shows that loading an empty
  // bank stops it.
  EXPECT_EQ(Admin(HttpMethod::kPost, "AutoChuTi.xsl", "Time=60&TiKu=empty.txt").body, Said("题库中没有题目。"));
  EXPECT_FALSE(quiz_.Timer2().Enabled());
  // Without the form token nothing starts.
  EXPECT_NE(Admin(HttpMethod::kPost, "AutoChuTi.xsl", "Time=60&TiKu=quiz.txt", false).body.find(kStaleFormText),
            std::string::npos);
  EXPECT_FALSE(quiz_.Timer2().Enabled());
  std::vector<std::string> kinds = AuditKinds();
  // Eight refused cases, the default period, the empty bank and the request without a token make
  // eleven. The empty bank counts as "ok" although its message says there are no questions.
  ASSERT_EQ(kinds.size(), 11u);
  EXPECT_EQ(kinds[0], "quiz|refused");
  EXPECT_EQ(kinds[8], "quiz|ok");
  EXPECT_EQ(kinds[9], "quiz|ok");
  EXPECT_EQ(kinds[10], "form|refused");
}

TEST_F(AdminOnServerTest, AReloadRereadsTheSettingsButKeepsWhatThePortsRoomsAndDatabaseWereOpenedWith) {
  Game& game = server_.game;
  // A full copy, because the reload writes into game.settings itself.
  Settings before = game.settings;
  // Qu_Result is the one changed key that must take effect; the six after it are on disk too but
  // must be ignored by a running server.
  ChangeKey("jade.ini", "Qu_Result", "77");
  ChangeKey("jade.ini", "Rooms", "1");
  ChangeKey("jade.ini", "RoomSlots", "5");
  ChangeKey("jade.ini", "AdminPort", "6000");
  ChangeKey("jade.ini", "DSN", "sqlite3://db=elsewhere.db");
  ChangeKey("jade.ini", "UID", "intruder");
  ChangeKey("jade.ini", "PWD", "secret");

  EXPECT_EQ(Reload("0", false).body.find("重新载入"), std::string::npos);  // no form token: nothing is read
  EXPECT_EQ(game.settings.Qu_Result, before.Qu_Result);
  EXPECT_EQ(Reload("0").body, Said("重新载入INI参数设置成功"));
  EXPECT_EQ(game.settings.Qu_Result, 77);
  EXPECT_EQ(game.settings.Rooms, before.Rooms);
  EXPECT_EQ(game.settings.RoomSlots, before.RoomSlots);
  EXPECT_EQ(game.settings.AdminPort, before.AdminPort);
  EXPECT_EQ(game.settings.DSN, before.DSN);
  EXPECT_EQ(game.settings.UID, before.UID);
  EXPECT_EQ(game.settings.PWD, before.PWD);
  // Still three rooms although the file now says one.
  EXPECT_EQ(game.RoomCount(), 3);
  // The refused and the successful reload, both found through the connection that was open before
  // DSN changed.
  EXPECT_EQ(game.Db().Query("select count(*) from admin_audit").Int(size_t{0}), 2);  // the same database

  // One room's file.
  ChangeKey("5052.ini", "RoomName", "新的大厅");
  EXPECT_EQ(Reload("2").body, Said("聊天室2重新载入INI参数设置成功"));
  EXPECT_EQ(server_.RoomAt(2).Config().RoomName, "新的大厅");
  // A reload of room 2 must not touch its neighbour.
  EXPECT_EQ(server_.RoomAt(1).Config().RoomName, game.room_names[0]);
  EXPECT_EQ(Reload("4").body, Said("聊天室4不存在"));
  EXPECT_EQ(Reload("x").body, Said("重新载入INI参数设置成功"));  // not a number: 0

  // The definition files; one that cannot be read leaves all of them as they were.
  server_.site.Write("inc/Html_B.txt", "<p>新页脚</p>\n");
  EXPECT_EQ(Reload("-1").body, Said("重新载入INC定义信息成功"));
  EXPECT_EQ(game.definitions.PageFooter, "<p>新页脚</p>\r\n");
  // The new footer is readable, but style.txt is then removed. The footer staying at its earlier
  // text shows that the definitions are replaced together or not at all.
  server_.site.Write("inc/Html_B.txt", "<p>又一个</p>\n");
  std::filesystem::remove(server_.site.File("inc/style.txt"));
  EXPECT_EQ(Reload("-1").body, Said("重新载入设置时出错。"));
  EXPECT_EQ(game.definitions.PageFooter, "<p>新页脚</p>\r\n");
  // So does one that is not text (a damaged copy).
  server_.site.Write("inc/style.txt", "闪电\n");
  std::vector<std::string> fish = game.definitions.FishList;
  // The length is given because the bytes contain zeros; without it the string would end after the
  // first 8 of its 17 bytes.
  server_.site.Write("inc/fish.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17));
  EXPECT_EQ(Reload("-1").body, Said("重新载入设置时出错。"));
  EXPECT_EQ(game.definitions.PageFooter, "<p>新页脚</p>\r\n");
  EXPECT_EQ(game.definitions.FishList, fish);

  std::vector<std::string> kinds = AuditKinds();
  ASSERT_EQ(kinds.size(), 8u);
  EXPECT_EQ(kinds[0], "form|refused");
  EXPECT_EQ(kinds[1], "reload|ok");
  EXPECT_EQ(kinds[2], "reload|ok");
  EXPECT_EQ(kinds[3], "reload|refused");
  EXPECT_EQ(kinds[5], "reload|ok");
  // For the two failed reloads only the kind is fixed; the outcome may be any text except "ok".
  for (size_t i : {6, 7}) {
    EXPECT_NE(kinds[i], "reload|ok");
    EXPECT_TRUE(kinds[i].starts_with("reload|")) << kinds[i];
  }
}

TEST_F(AdminOnServerTest, TheFormPageCarriesTheTokenAndOffersEachRoom) {
  // The page is requested without the form token, since showing the form changes nothing and is
  // where the operator gets the token from.
  auto page = Admin(HttpMethod::kGet, "AutoChuTi.xsl", "", false);
  EXPECT_NE(page.body.find("<form method=Post action='/AutoChuTi.xsl'>" + FormTokenInput(session_)), std::string::npos);
  EXPECT_NE(page.body.find("<form method=get action='/LoadINI.xsl'>" + FormTokenInput(session_)), std::string::npos);
  // The last of the server's three rooms, so a list that stops one short is noticed.
  EXPECT_NE(page.body.find("<option value=3>3 "), std::string::npos);
}

}  // namespace
}  // namespace jade::test
