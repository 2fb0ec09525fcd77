// Social actions in a room with the clock pinned: the refusals as a table, each proposal
// accepted end to end with the rows it writes, teaching, gifts, handing out money,
// protection, and the challenge ritual through a fight to 停战 and 声望.
#include "actions/social.h"

#include <functional>

#include "actions/floor_equipment.h"
#include "actions/social_common.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

// Room 3 allows challenges; everybody arrives there as an adult member long enough in.
class SocialTest : public ::testing::Test {
 protected:
  static constexpr int kRoom = 3;

  void SetUp() override {
    Arrive(a_, "张三");
    Arrive(b_, "李四");
  }
  void Arrive(Browser& b, const std::string& name) {
    b.Watch(name, kRoom);
    Plain(b.Slot());
  }
  // A grown-up member without ties, in the room for a while.
  void Plain(Visitor& v) {
    v.AgeDays = 100;
    v.LastActive = 0;
    v.EnterTime = Room3().Now() - 1000;
    v.IsMember = true;
    v.Sex = "男";
    v.Spouse = v.Master = v.Sect = "无";
    v.Identity = "无";
    v.Level = 10;
    v.Repute = 50;
    E(v).action.clear();
    E(v).partner = 0;
    v.Protected = v.Hidden = false;
  }
  Room& Room3() { return server_.RoomAt(kRoom); }
  // What a visitor of room 3 is engaged in.
  social::Engagement& E(Visitor& v) {
    return Room3().SlotState<social::Engagement>(static_cast<int>(&v - &Room3().Slot(0)));
  }
  // The command's answer and what the speaker's stream received.
  std::string Run(Browser& b, const std::string& word, const std::string& arg, const std::string& c,
                  const std::string& target) {
    server_.clock.Advance(3);
    test::Answer answer = b.Command(word, arg, c, target);
    return answer.body + Heard(b);
  }
  // What the stream brings, waiting some turns of the loop for a line said in the room.
  std::string Heard(Browser& b) {
    std::string seen;
    for (int i = 0; i < 50 && !Has(seen, "parent.ShowSay("); ++i) seen += b.Stream();
    return seen;
  }
  void Set(Browser& b, const std::string& assignments) { server_.SetColumns(b.Id(), assignments); }
  long long Y(Browser& b, const std::string& column) { return server_.Number(b.Id(), column); }
  std::string Text(Browser& b, const std::string& column) { return server_.Text(b.Id(), column); }
  int Insert(const std::string& sql, const char* table) {
    server_.game.Db().Execute(sql);
    return server_.game.Db().Query(std::string("select max(ID) from ") + table).Int(size_t{0});
  }
  void SetRoomKey(const std::string& key, const std::string& value) { server_.SetRoomKey(kRoom, key, value); }
  static std::string Say(const std::string& colour, const std::string& kind, const std::string& speaker,
                         const std::string& target, const std::string& text) {
    return "'" + colour + "','" + kind + "','" + speaker + "','','" + target + "','" + text + "'";
  }
  ChatServer server_;
  Browser a_{server_}, b_{server_};
};

// ---------------------------------------------------------------------------------------
// Refusals

struct RefusalCase {
  // The word and the three strings after it are passed to Command in this order, the last being
  // the target. The setup runs on freshly reset visitors, and the text is the refusal expected.
  const char* word;
  const char* b;
  const char* c;
  const char* d;
  std::function<void(Visitor& a, Visitor& b)> setup;
  const char* text;
};

TEST_F(SocialTest, RefusalsToTheSpeakerAlone) {
  auto none = [](Visitor&, Visitor&) {};
  const RefusalCase cases[] = {
      {"求婚", "", "", "王五", none, "%2不在线，无法向他求婚。"},
      {"求婚", "", "", "张三", none, "%2不在线，无法向他求婚。"},
      {"求婚", "", "", "李四", [](Visitor& a, Visitor&) { a.Spouse = "某人"; }, "你们中有一人已经有伴侣了，不能向他求婚。"},
      {"求婚", "", "", "李四", none, "由于你们的性别问题，目前的法律不允许你们结婚。"},
      {"入派", "", "", "王五", none, "%2不在线，加入他的门派。"},
      {"入派", "", "", "李四", none, "%2不是一个门派头领，或你已经有门派了。"},
      {"入派", "", "", "李四", [](Visitor& a, Visitor& b) { b.Identity = "掌门"; a.Sect = "丐帮"; },
       "%2不是一个门派头领，或你已经有门派了。"},
      {"拜师", "", "", "王五", none, "%2不在线，无法向他拜师。"},
      {"拜师", "", "", "李四", [](Visitor& a, Visitor& b) { a.Master = "某人"; b.Level = 99; }, "你现在已经有师傅了，除非你去……"},
      {"拜师", "", "", "李四", none, "%2的武功还不如你，不能拜他为师。"},
      {"同意", "离婚", "", "李四", none, "命令参数错，正确参数为：求婚、入派。"},
      {"同意", "求婚", "", "王五", none, "%2不在线，无法同意他的请求。"},
      {"同意", "求婚", "", "李四", none, "操作失败，对方没有请求。"},
      // The proposal must name the acceptor's ID, not anybody's.
      {"同意", "求婚", "", "李四", [&](Visitor&, Visitor& b) { E(b).action = "求婚"; E(b).partner = 99999; },
       "操作失败，对方没有请求。"},
      {"同意", "传授", "", "李四", none, "%2不是你的师傅。"},
      {"传授", "经验", "100", "王五", none, "%2不在线，无法进行传授。"},
      {"传授", "", "", "李四", none, "命令格式错，正确格式是：/传授 类型 武功ID号或数量。"},
      {"传授", "武功", "", "李四", none, "命令格式错，正确格式是：/传授 类型 武功ID号或数量。"},
      {"传授", "经验", "一百", "李四", none, "命令格式错，正确格式是：/传授 类型 武功ID号或数量。"},
      {"传授", "经验", "99999999999", "李四", none, "命令格式错，正确格式是：/传授 类型 武功ID号或数量。"},
      {"传授", "武功", "999", "李四", none, "你不会这个武功吧？"},
      {"传授", "武功", "0", "李四", none, "你不会这个武功吧？"},  // the list's leading 0 is no art
      {"传授", "经验", "100", "李四", [](Visitor& a, Visitor&) { a.IsMember = false; }, "该功能只有会员才可以使用！"},
      {"赠送", "神豆", "", "", none, "命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"},
      {"赠送", "", "10", "", none, "命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"},
      {"赠送", "神豆", "10", "王五", none, "%2不在线，无法赠送物品给他。"},
      {"赠送", "神豆", "十", "李四", none, "命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"},
      {"册封", "", "", "", none, "命令格式错，正确格式为：/册封 身份名。"},
      {"册封", "掌门", "", "李四", none, "掌门是保留身份，不能用来册封"},
      {"册封", "天下第一长老", "", "李四", none, "身份长度不能大于10"},
      {"册封", "长老", "", "王五", none, "%2不在线，无法册封。"},
      {"册封", "长老", "", "张三", none, "不能自己册封自己。"},
      {"发钱", "同门", "", "", none, "命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量"},
      {"分钱", "同门", "很多", "", none, "命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量"},
      {"保护", "", "", "", [](Visitor& a, Visitor&) { a.IsMember = false; }, "该功能只有会员才可以使用！"},
      {"保护", "", "", "", [&](Visitor& a, Visitor&) { a.EnterTime = Room3().Now() + 21; },
       "需要泡点20秒后才可以使用保护功能"},
      {"挑战", "", "", "李四", [](Visitor& a, Visitor&) { a.Hidden = true; }, "不室不允许挑战。"},
      {"挑战", "", "", "李四", [](Visitor& a, Visitor&) { a.Repute = 10; }, "你的声望不够，不能挑战别人。"},
      {"挑战", "", "", "李四", [](Visitor& a, Visitor&) { a.AgeDays = 10; }, "你现在还是小孩子，不能挑战别人。"},
      {"挑战", "", "", "王五", none, "%2不在线，无法挑战。"},
      {"挑战", "", "", "张三", none, "%2不在线，无法挑战。"},
      {"挑战", "", "", "李四", [](Visitor&, Visitor& b) { b.AgeDays = 10; }, "不能挑战未成年人。"},
      {"挑战", "", "", "李四", [](Visitor&, Visitor& b) { b.Sect = "管理员"; }, "管理员不能挑战也不能被挑战。"},
      {"挑战", "", "", "李四", [](Visitor& a, Visitor&) { a.Sect = "高级管理员"; }, "管理员不能挑战也不能被挑战。"},
      {"挑战", "", "", "李四", [&](Visitor&, Visitor& b) { E(b).action = "战斗"; }, "%2已经战斗中，不能再挑战。"},
      {"应战", "", "", "李四", none, "没有人向你挑战。"},
      {"应战", "", "", "王五", [&](Visitor& a, Visitor&) { E(a).action = "应战"; }, "%2不在线，无法应战。"},
      {"应战", "", "", "李四", [&](Visitor& a, Visitor&) { E(a).action = "应战"; E(a).partner = 99999; },
       "%2没有向你挑战，无法应战。"},
      {"声望", "", "", "李四", none, "你还没有向别人挑战呢。"},
      {"名声", "", "", "李四", [&](Visitor& a, Visitor&) { E(a).action = "挑战"; a.LastActive = Room3().Now() + 25; },
       "还没有过30秒的时间，不要急着破坏别人的声望。"},
      {"威望", "", "", "王五", [&](Visitor& a, Visitor&) { E(a).action = "挑战"; }, "%2不在线，无法使用。"},
      {"声望", "", "", "李四", [&](Visitor& a, Visitor&) { E(a).action = "挑战"; E(a).partner = 99999; },
       "你还没有向%2挑战呢。"},
      {"停战", "", "", "王五", none, "%2不在线，无法使用。"},
      {"停战", "", "", "李四", [&](Visitor& a, Visitor&) { E(a).action = "挑战"; }, "%2与你并非战斗状态。"},
  };
  for (const RefusalCase& c : cases) {
    Visitor& a = a_.Slot();
    Visitor& b = b_.Slot();
    Plain(a);
    Plain(b);
    E(a).partner = c.d == std::string("李四") ? b_.Id() : 0;
    c.setup(a, b);
    server_.clock.Advance(31);  // the speaker's LastActive is left as the case set it
    std::string seen = a_.Command(c.word, c.b, c.c, c.d).body;
    seen += Heard(a_);
    EXPECT_TRUE(Has(seen, Say("red", "提示", "张三", c.d, c.text))) << c.word << " " << WireToUtf8(seen);
    EXPECT_EQ(b_.Stream(), "") << c.word << " " << c.text;  // only the speaker hears it
  }
}

TEST_F(SocialTest, ChallengesAreOffWhereTheRoomSaysSo) {
  SetRoomKey("Challenge", "0");
  EXPECT_TRUE(Has(Run(a_, "挑战", "", "", "李四"), "不室不允许挑战。"));
  EXPECT_EQ(b_.State<social::Engagement>().action, "");
}

// ---------------------------------------------------------------------------------------
// Proposals accepted

TEST_F(SocialTest, AWomanProposesAndTheManAccepts) {
  Browser c(server_);
  Arrive(c, "王五");
  b_.Slot().Sex = "女";
  b_.Slot().Spouse = "(离婚)";
  std::string seen = Run(b_, "求婚", "", "", "张三");
  EXPECT_TRUE(Has(seen, Say("Blue", "求婚", "李四", "张三", "%1向%2求婚。"))) << WireToUtf8(seen);
  EXPECT_TRUE(Has(Heard(a_), "%1向%2求婚。"));
  EXPECT_EQ(c.Stream(), "");  // the pair only
  EXPECT_EQ(b_.State<social::Engagement>().action, "求婚");
  EXPECT_EQ(b_.State<social::Engagement>().partner, a_.Id());
  // Somebody else cannot take up a proposal made to 张三.
  EXPECT_TRUE(Has(Run(c, "同意", "求婚", "", "李四"), "操作失败，对方没有请求。"));

  seen = Run(a_, "同意", "求婚", "", "李四");
  EXPECT_TRUE(Has(seen, Say("blue", "结婚", "张三", "李四", "%1和%2结成江湖伴侣，共闯江湖"))) << WireToUtf8(seen);
  EXPECT_TRUE(Has(Heard(b_), "%1和%2结成江湖伴侣，共闯江湖"));
  EXPECT_EQ(Text(a_, "C5"), "李四");
  EXPECT_EQ(Text(b_, "C5"), "张三");
  EXPECT_EQ(a_.Slot().Spouse, "李四");
  EXPECT_EQ(b_.Slot().Spouse, "张三");
  EXPECT_EQ(b_.State<social::Engagement>().action, "");  // answered once
  EXPECT_TRUE(Has(Run(a_, "同意", "求婚", "", "李四"), "操作失败，对方没有请求。"));
}

TEST_F(SocialTest, TheSpouseWrittenIsTheStoredNameNotARoomName) {
  b_.Slot().Sex = "女";
  // From here on commands find her as 小李, while her stored name is still 李四. The spouse fields
  // must get the stored name, since the other one belongs to this room.
  b_.Slot().Name = "小李";  // a temporary name in this room
  Run(a_, "求婚", "", "", "小李");
  std::string seen = Run(b_, "同意", "求婚", "", "张三");
  EXPECT_TRUE(Has(seen, "结成江湖伴侣")) << WireToUtf8(seen);
  EXPECT_EQ(Text(a_, "C5"), "李四");
  EXPECT_EQ(a_.Slot().Spouse, "李四");
}

TEST_F(SocialTest, AMarriageStoredMeanwhileStopsTheWedding) {
  b_.Slot().Sex = "女";
  Run(a_, "求婚", "", "", "李四");
  // Changes the row alone, so the visitor in the room still looks unmarried and the first check
  // lets him through. The stored row has to stop the wedding.
  Set(a_, "C5='别人'");
  std::string seen = Run(b_, "同意", "求婚", "", "张三");
  EXPECT_TRUE(Has(seen, Say("blue", "结婚", "李四", "张三", "%1和%2未能结成江湖伴侣。"))) << WireToUtf8(seen);
  // The bride's row must stay as it was too, or she would be married to a man who has another
  // spouse.
  EXPECT_EQ(Text(b_, "C5"), "无");
}

TEST_F(SocialTest, ALeaderTakesANewSectMember) {
  // An applicant can turn only to somebody whose identity is 掌门. Without it the request is
  // refused, as in the table of refusals.
  b_.Slot().Identity = "掌门";
  b_.Slot().Sect = "峨嵋派";
  std::string seen = Run(a_, "入派", "", "", "李四");
  EXPECT_TRUE(Has(seen, Say("blue", "入派", "张三", "李四", "%1想加入%2的门派。"))) << WireToUtf8(seen);
  seen = Run(b_, "同意", "入派", "", "张三");
  EXPECT_TRUE(Has(seen, Say("blue", "入派", "李四", "张三", "%1招收%2加入峨嵋派"))) << WireToUtf8(seen);
  // The new member takes the leader's sect and starts as 弟子. Column C8 and Sect hold the one, C9
  // and Identity the other, and both pairs must agree.
  EXPECT_EQ(Text(a_, "C8"), "峨嵋派");
  EXPECT_EQ(Text(a_, "C9"), "弟子");
  EXPECT_EQ(a_.Slot().Sect, "峨嵋派");
  EXPECT_EQ(a_.Slot().Identity, "弟子");
}

TEST_F(SocialTest, ASectStoredMeanwhileIsNamed) {
  b_.Slot().Identity = "掌门";
  b_.Slot().Sect = "峨嵋派";
  Run(a_, "入派", "", "", "李四");
  // The slot still says 无, so the acceptance gets as far as the stored row and fails there. The
  // sect found in the row must survive.
  Set(a_, "C8='丐帮'");
  std::string seen = Run(b_, "同意", "入派", "", "张三");
  EXPECT_TRUE(Has(seen, "%1未能招收%2加入自己的门派，因为%2已经有门派了。")) << WireToUtf8(seen);
  EXPECT_EQ(Text(a_, "C8"), "丐帮");
}

TEST_F(SocialTest, AMasterTakesADiscipleAndCountsHisExperience) {
  // A master must be above the disciple, who has level 10 from Plain.
  b_.Slot().Level = 100;
  Set(a_, "N5=500");
  Set(b_, "N14=7");
  std::string seen = Run(a_, "拜师", "", "", "李四");
  EXPECT_TRUE(Has(seen, Say("Blue", "拜师", "张三", "李四", "%1想拜%2为师。"))) << WireToUtf8(seen);
  seen = Run(b_, "同意", "拜师", "", "张三");
  EXPECT_TRUE(Has(seen, Say("Blue", "拜师", "李四", "张三", "%1招收%2为自己的弟子。"))) << WireToUtf8(seen);
  EXPECT_EQ(Text(a_, "C6"), "李四");
  // The disciple's experience in N5 is added to the master's counter in N14: 7 + 500 = 507.
  EXPECT_EQ(Y(b_, "N14"), 507);
  EXPECT_EQ(a_.Slot().Master, "李四");
}

TEST_F(SocialTest, ACounterThatWouldNotFitTakesNoDisciple) {
  b_.Slot().Level = 100;
  Set(a_, "N5=500");
  // The largest 32-bit value is 2147483647, which leaves room for 47 more. Adding 500 would pass
  // it, so the acceptance is refused and neither row changes.
  Set(b_, "N14=2147483600");
  Run(a_, "拜师", "", "", "李四");
  EXPECT_TRUE(Has(Run(b_, "同意", "拜师", "", "张三"), "数目太大，无法办理。"));
  EXPECT_EQ(Text(a_, "C6"), "无");
  EXPECT_EQ(Y(b_, "N14"), 2147483600);
}

TEST_F(SocialTest, AFailedStatementAnnouncesNothing) {
  b_.Slot().Sex = "女";
  Run(a_, "求婚", "", "", "李四");
  Heard(a_);
  server_.game.Db().Execute("create trigger no_wedding before update of C5 on Y begin select raise(abort, 'no'); end");
  std::string seen = Run(b_, "同意", "求婚", "", "张三");
  EXPECT_TRUE(Has(seen, Say("red", "提示", "李四", "张三", "调用程序时出错。"))) << WireToUtf8(seen);
  EXPECT_EQ(a_.Stream(), "");
  EXPECT_EQ(Text(a_, "C5"), "无");
  EXPECT_EQ(a_.Slot().Spouse, "无");
  EXPECT_EQ(a_.State<social::Engagement>().action, "求婚");
}

// ---------------------------------------------------------------------------------------
// Martial arts offered by a master

class ArtTest : public SocialTest {
 protected:
  // The roles are the other way round from the tests above: b_ is the student and a_ his master,
  // in the row as well as in the slot. Level 50 is the student's limit for the arts below. C10 is
  // his list of arts, which starts with a 0 that is no art.
  void SetUp() override {
    SocialTest::SetUp();
    Set(b_, "C6='张三',C10='0,3'");
    b_.Slot().Master = "张三";
    b_.Slot().Level = 50;
  }
  // An art of the given founder and level; the master knows it.
  std::string Art(int id, const std::string& founder, int level) {
    // Removing the row first lets a test reuse an ID that the sample world already holds.
    server_.game.Db().Execute("delete from F where ID=?", {id});  // the sample world's own arts end at 40
    server_.game.Db().Execute("insert into F(ID,C2,C3,N4) values(?,'测试掌',?,?)", {id, founder, level});
    // Adds the art to the master's list in the room and not to his row, which is enough for him to
    // offer it.
    a_.Slot().MartialArt += "," + std::to_string(id);
    return std::to_string(id);
  }
  // Makes the offer and takes it up at once. Just the student's result is returned, so an offer
  // that was refused shows up as a missing success text.
  std::string Learn(const std::string& art) {
    Run(a_, "传授", "武功", art, "李四");
    return Run(b_, "同意", "传授", "", "张三");
  }
};

TEST_F(ArtTest, TheDiscipleLearnsWhatTheMasterOffers) {
  std::string art = Art(901, "无", 10);
  int64_t entered = a_.Slot().EnterTime;
  std::string seen = Run(a_, "传授", "武功", art, "李四");
  std::string offer = "%1传给%2一套武功（ID:901，如果要学习，请用命令：/同意 传授）";
  EXPECT_TRUE(Has(seen, Say("Blue", "传授", "张三", "李四", offer))) << WireToUtf8(seen);
  EXPECT_EQ(a_.Slot().EnterTime, entered + 1000);
  EXPECT_EQ(b_.State<social::Engagement>().action, "");  // an offer leaves the student's requests alone
  seen = Run(b_, "同意", "传授", "", "张三");
  EXPECT_TRUE(Has(seen, Say("blue", "传授", "李四", "张三", "%1学习师傅传授的武功成功。"))) << WireToUtf8(seen);
  EXPECT_EQ(Text(b_, "C10"), "0,3,901");
  EXPECT_EQ(b_.Slot().MartialArt, "0,3,901");
  // Taken once.
  EXPECT_TRUE(Has(Run(b_, "同意", "传授", "", "张三"), "操作失败，对方没有请求。"));
}

// The rows sit on both sides of each limit. ID 42 of a foreign founder is refused while ID 40
// passes, and level 51 is one above the student's 50. 某人 is neither 无 nor the master, so the rule
// about the founder's line applies to him.
TEST_F(ArtTest, OutcomesOfLearning) {
  struct {
    int id;
    const char* founder;
    int level;
    const char* text;
  } cases[] = {
      {41, "无", 0, "%1学习师傅传授的武功成功。"},  // nobody's line
      {42, "某人", 0, "该武功只有某人的弟子才可以修习。"},
      {43, "张三", 0, "%1学习师傅传授的武功成功。"},  // the master's own art
      {40, "某人", 0, "%1学习师傅传授的武功成功。"},  // below 41 no line is kept
      {44, "无", 51, "%1学习传授的武功失败。原因：等级不够。"},
  };
  for (const auto& c : cases) {
    std::string seen = Learn(Art(c.id, c.founder, c.level));
    EXPECT_TRUE(Has(seen, c.text)) << c.id << " " << WireToUtf8(seen);
  }
}

TEST_F(ArtTest, TooManyArtsAreRefused) {
  // The limit is on the length of the whole list, counting the commas and the leading 0, and not
  // on the number of arts.
  server_.game.settings.WG_Max_Length = 10;  // "0,3" + ",901" is 7, + ",902" would be 11
  EXPECT_TRUE(Has(Learn(Art(901, "无", 0)), "%1学习师傅传授的武功成功。"));
  EXPECT_TRUE(Has(Learn(Art(902, "无", 0)), "%1学习传授的武功失败，原因：武功学太多了。"));
  EXPECT_EQ(Text(b_, "C10"), "0,3,901");
}

TEST_F(ArtTest, OnlyTheOfferOfTheMasterCanBeTaken) {
  Browser c(server_);
  Arrive(c, "王五");
  std::string art = Art(901, "无", 0);
  // Art gives the new art to a_ alone, so the stranger needs it put in his own list before he can
  // offer it.
  c.Slot().MartialArt = "0," + art;
  Run(c, "传授", "武功", art, "李四");
  // 同意 传授 names the master, who offered nothing.
  EXPECT_TRUE(Has(Run(b_, "同意", "传授", "", "张三"), "操作失败，对方没有请求。"));
  // The stranger is no master.
  EXPECT_TRUE(Has(Run(b_, "同意", "传授", "", "王五"), "%2不是你的师傅。"));
  EXPECT_EQ(Text(b_, "C10"), "0,3");
}

// ---------------------------------------------------------------------------------------
// Teaching experience, skill and inner force

TEST_F(SocialTest, TeachingResources) {
  // The teacher pays the full amount and the student gets a part. Of 300 experience 200 arrive
  // within one sect and 100 otherwise; of 400 inner force 200 or 100. The least amount is 100, and
  // a third of it is cut to 33. Skill passes undiminished, at least 5 levels, between people of
  // one profession. In the last row 100 more would pass 2147483647, so neither side changes.
  struct {
    const char* kind;
    const char* amount;
    bool same_sect;
    const char* teacher_profession;
    const char* column;
    long long teacher_before, student_before, teacher_after, student_after;
    const char* text;
  } cases[] = {
      {"经验", "300", true, "", "N5", 1000, 0, 700, 200, "%1传授给%2经验200点。"},
      {"经验", "300", false, "", "N5", 1000, 0, 700, 100, "%1传授给%2经验100点。"},
      {"经验", "50", false, "", "N5", 1000, 0, 900, 33, "%1传授给%2经验33点。"},  // at least 100
      {"经验", "-500", false, "", "N5", 1000, 0, 900, 33, "%1传授给%2经验33点。"},
      {"经验", "", false, "", "N5", 1000, 0, 900, 33, "%1传授给%2经验33点。"},  // 10 by default, then 100
      {"经验", "300", false, "", "N5", 200, 0, 200, 0, "%1想传授给%2300的经验，但未成功。"},
      {"内功", "400", true, "", "N1", 1000, 5, 600, 205, "%1传授给%2内力200点。"},
      {"内力", "400", false, "", "N1", 1000, 5, 600, 105, "%1传授给%2内力100点。"},
      {"技能", "10", false, "铁匠", "N9", 30, 5, 20, 15, "%1传授给%2技能10级"},
      {"技能", "1", false, "铁匠", "N9", 30, 5, 25, 10, "%1传授给%2技能5级"},
      {"技能", "5", false, "铁匠", "N9", 30, 25, 30, 25, "因%2的技能已经达到了相当的水平，%1不能传授技能给%2。"},
      {"技能", "5", false, "木匠", "N9", 30, 5, 30, 5, "因%1与%2的职业不同，不能互相传授技能。"},
      {"经验", "300", false, "", "N5", 1000, 2147483600, 1000, 2147483600, "数目太大，无法办理。"},
  };
  for (const auto& c : cases) {
    std::string col = c.column;
    Set(a_, col + "=" + std::to_string(c.teacher_before) + ",C17='" + c.teacher_profession + "'");
    Set(b_, col + "=" + std::to_string(c.student_before) + ",C17='铁匠'");
    // The sect is read from the room and the amounts from the rows. The teacher has a real sect in
    // each case, so the student's alone decides the share.
    a_.Slot().Sect = "武当派";
    b_.Slot().Sect = c.same_sect ? "武当派" : "无";
    // The student's stream is not read inside the loop, so the line of the first case is still
    // waiting for the check after it.
    std::string seen = Run(a_, "传授", c.kind, c.amount, "李四");
    EXPECT_TRUE(Has(seen, c.text)) << c.kind << c.amount << " " << WireToUtf8(seen);
    EXPECT_EQ(Y(a_, col), c.teacher_after) << c.kind << c.amount;
    EXPECT_EQ(Y(b_, col), c.student_after) << c.kind << c.amount;
  }
  // Outcomes go to the pair.
  EXPECT_TRUE(Has(Heard(b_), Say("blue", "传授", "张三", "李四", "%1传授给%2经验200点。")));
}

TEST_F(SocialTest, TwoFromNoSectAreNotOfOneSect) {
  Set(a_, "N5=1000");
  Set(b_, "N5=0");
  // Both have 无 as their sect, and two equal strings would make them members of one. The student
  // must get the outsider's 100 and not 200.
  EXPECT_TRUE(Has(Run(a_, "传授", "经验", "300", "李四"), "%1传授给%2经验100点。"));
}

// ---------------------------------------------------------------------------------------
// Gifts

TEST_F(SocialTest, ResourcesOfEachKind) {
  Browser c(server_);
  Arrive(c, "王五");
  // Pairs each word with the column it moves, so a word wired to the wrong column fails on the
  // amounts.
  const char* kinds[][2] = {{"神豆", "N3"},  {"银两", "N6"},  {"肉干", "N10"}, {"玄冰", "N19"},
                            {"矿石", "N20"}, {"药材", "N21"}, {"木材", "N22"}};
  for (const auto& k : kinds) {
    std::string col = k[1];
    Set(a_, col + "=100");
    Set(b_, col + "=1");
    // With 100 and 1 at the start, a gift of 25 must leave 75 and 26. Unlike teaching, nothing is
    // lost on the way.
    std::string seen = Run(a_, "赠送", k[0], "25", "李四");
    // The text reads as the placeholder %2 followed by the amount 25, not as a placeholder
    // numbered 225.
    EXPECT_TRUE(Has(seen, Say("Blue", "赠送", "张三", "李四", std::string("%1赠送给%225个") + k[0])))
        << k[0] << " " << WireToUtf8(seen);
    EXPECT_TRUE(Has(Heard(c), std::string("%1赠送给%225个") + k[0]));  // the whole room hears it
    EXPECT_EQ(Y(a_, col), 75) << k[0];
    EXPECT_EQ(Y(b_, col), 26) << k[0];
  }
}

TEST_F(SocialTest, ResourceGiftsAtLeastTenAndNeverMoreThanHeld) {
  Set(a_, "N3=100,N6=5");
  Set(b_, "N3=0,N6=2147483000");
  // Amounts below 10, negative ones included, are raised to 10. The two gifts therefore take 20
  // from the 100, and -50 cannot pull anything back from the receiver.
  EXPECT_TRUE(Has(Run(a_, "赠送", "神豆", "5", "李四"), "%1赠送给%210个神豆"));
  EXPECT_TRUE(Has(Run(a_, "赠送", "神豆", "-50", "李四"), "%1赠送给%210个神豆"));
  EXPECT_EQ(Y(a_, "N3"), 80);
  EXPECT_EQ(Y(b_, "N3"), 20);
  EXPECT_TRUE(Has(Run(a_, "赠送", "银两", "10", "李四"), "%1装着要赠送给%2银两，但又拿不出东西来。"));
  // The giver can now afford the gift, so what stops it is the receiver: 2147483000 + 1000 is more
  // than 2147483647. Neither side may change.
  Set(a_, "N6=1000");
  EXPECT_TRUE(Has(Run(a_, "赠送", "银两", "1000", "李四"), Say("red", "提示", "张三", "李四", "数目太大，无法办理。")));
  EXPECT_EQ(Y(a_, "N6"), 1000);
  EXPECT_EQ(Y(b_, "N6"), 2147483000);
}

TEST_F(SocialTest, GoodsChangeHands) {
  int sword = Insert("insert into W(C1,C2,N3,N4) values('装备','铁剑',30,20)", "W");
  int bread = Insert("insert into W(C1,C2) values('食品','馒头')", "W");
  std::string s = std::to_string(sword), f = std::to_string(bread);
  Set(a_, "C20='0," + s + "," + f + "," + s + "'");
  Set(b_, "C20='0'");
  WornEquipment& a = a_.State<WornEquipment>();
  a = {"0," + s, 30, 20};
  std::string seen = Run(a_, "赠送", "干粮", f, "李四");
  EXPECT_TRUE(Has(seen, Say("Blue", "赠送", "张三", "李四", "%1把馒头(ID" + f + ")赠送给了%2。"))) << WireToUtf8(seen);
  EXPECT_EQ(a.attack, 30);  // food is not worn
  Run(a_, "赠送", "兵器", s, "李四");
  EXPECT_EQ(Text(a_, "C20"), "0," + s);
  EXPECT_EQ(Text(b_, "C20"), "0," + f + "," + s);
  EXPECT_EQ(a.attack, 30);  // the other sword of the two is still carried and worn
  EXPECT_EQ(a.list, "0," + s);
  Run(a_, "赠送", "兵器", s, "李四");
  EXPECT_EQ(a.attack, 0);  // what is given away is worn no longer
  EXPECT_EQ(a.defence, 0);
  EXPECT_EQ(a.list, "0");
}

TEST_F(SocialTest, GoodsThatCannotBeGiven) {
  int bread = Insert("insert into W(C1,C2) values('食品','馒头')", "W");
  std::string f = std::to_string(bread);
  Set(a_, "C20='0," + f + ",777'");
  // Three ways to name nothing: 0 is the list's leading mark, 555 is not carried, and 777 is
  // carried but has no row in W, which gives a different text.
  EXPECT_TRUE(Has(Run(a_, "赠送", "物品", "0", "李四"), "%1装着要赠送给%2物品，但又拿不出东西来。"));
  EXPECT_TRUE(Has(Run(a_, "赠送", "物品", "555", "李四"), "%1装着要赠送给%2物品，但又拿不出东西来。"));
  EXPECT_TRUE(Has(Run(a_, "赠送", "物品", "777", "李四"), "%1对%2的赠送失败。"));  // no such goods
  server_.game.settings.WP_Max_Length = 10;
  Set(b_, "C20='0,1,2,3'");  // 7 bytes: not below 10 - 3
  EXPECT_TRUE(Has(Run(a_, "赠送", "物品", f, "李四"), "%1想给%2赠送物品，但%2身上的物品太多了，无法再拿了"));
  // None of the four attempts may take an entry from the giver's list.
  EXPECT_EQ(Text(a_, "C20"), "0," + f + ",777");
}

TEST_F(SocialTest, AGiftWhoseCreditFailsTakesNothingFromTheGiver) {
  Browser c(server_);
  Arrive(c, "王五");
  Set(a_, "N3=100");
  // The trigger blocks just an increase of N3, so the giver's debit alone would pass. Finding 100
  // afterwards shows that debit and credit stand or fall together.
  server_.game.Db().Execute(
      "create trigger no_credit before update of N3 on Y when new.N3 > old.N3 begin select raise(abort, 'no'); end");
  std::string seen = Run(a_, "赠送", "神豆", "50", "李四");
  EXPECT_TRUE(Has(seen, Say("red", "提示", "张三", "李四", "调用赠送物品程序时出错。"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(a_, "N3"), 100);
  EXPECT_EQ(c.Stream(), "");
}

TEST_F(SocialTest, AGuestHasNoCharacterToTieTo) {
  b_.Slot().ID = 0;
  EXPECT_TRUE(Has(Run(a_, "赠送", "神豆", "50", "李四"), "%2不在线，无法赠送物品给他。"));
  EXPECT_TRUE(Has(Run(a_, "挑战", "", "", "李四"), "%2不在线，无法挑战。"));
  b_.Slot().ID = b_.Id();
}

// ---------------------------------------------------------------------------------------
// Titles

TEST_F(SocialTest, ALeaderAppointsWithinHisSect) {
  Browser c(server_);
  Arrive(c, "王五");
  Visitor& a = a_.Slot();
  a.Sect = b_.Slot().Sect = "峨嵋派";
  // The two share a sect already, so the missing 掌门 is the sole reason for this refusal. It is
  // worded as the target's reply and not as a red notice.
  EXPECT_TRUE(Has(Run(a_, "册封", "长老", "", "李四"), Say("blue", "册封", "张三", "李四", "%2对%1说：你不是掌门哩")));
  a.Identity = "掌门";
  // The speaker is a leader by now, and what fails is the sect: 王五 still has none.
  std::string seen = Run(a_, "册封", "长老", "", "王五");
  EXPECT_TRUE(Has(seen, "%2对%1说：我不是你门派的人，不要在我面前指手划脚的。")) << WireToUtf8(seen);
  seen = Run(a_, "册封", "长老", "", "李四");
  EXPECT_TRUE(Has(seen, Say("blue", "册封", "张三", "李四", "%1册封%2为峨嵋派的长老"))) << WireToUtf8(seen);
  EXPECT_TRUE(Has(Heard(c), "%1册封%2为峨嵋派的长老"));
  EXPECT_EQ(Text(b_, "C9"), "长老");
  EXPECT_EQ(b_.Slot().Identity, "长老");
}

// ---------------------------------------------------------------------------------------
// Handing out money

class HandOutTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    Arrive(c_, "王五");
    Arrive(d_, "赵六");
    // N6 is money in hand and N8 the deposit. Both start at 0 so that the shares can be read off
    // directly, and only the giver has something to hand out.
    for (Browser* b : {&a_, &b_, &c_, &d_}) Set(*b, "N6=0,N8=0");
    Set(a_, "N8=10000");
    a_.Slot().Sect = b_.Slot().Sect = c_.Slot().Sect = "峨嵋派";  // 赵六 has none
  }
  Browser c_{server_}, d_{server_};
};

TEST_F(HandOutTest, EachGroupGetsItsShare) {
  // The giver belongs to some groups and then gets a share back. For 同门 three people cost 300 and
  // 100 returns, so 10000 becomes 9800. 弟子 reaches just 赵六, which also leaves 9800. For 所有人 the
  // shares go to N6 and not to N8, so the deposit falls by the full 400 to 9600.
  struct {
    const char* kind;
    const char* amount;
    std::function<void()> setup;
    const char* column;
    long long giver, b, c, d;
    const char* text;
  } cases[] = {
      {"同门", "100", nullptr, "N8", 9800, 100, 100, 0, "<B>%1给在线的所有同门每人发了100两，共花了300两存款</B>"},
      {"本派门人", "50", nullptr, "N8", 9800, 100, 100, 0,
       "<B>%1给在线的所有本派门人每人发了100两，共花了300两存款</B>"},  // at least 100
      {"弟子", "200", [this] { d_.Slot().Master = "张三"; }, "N8", 9800, 0, 0, 200,
       "<B>%1给在线的所有弟子每人发了200两，共花了200两存款</B>"},
      {"会员", "100", [this] { b_.Slot().IsMember = false; }, "N8", 9800, 0, 100, 100,
       "<B>%1给在线的所有会员每人发了100两，共花了300两存款</B>"},
      {"所有人", "100", nullptr, "N6", 9600, 100, 100, 100, "<B>%1给在线的所有人每人发了100两，共花了400两存款</B>"},
  };
  for (const auto& c : cases) {
    for (Browser* b : {&a_, &b_, &c_, &d_}) Set(*b, "N6=0,N8=0");
    Set(a_, "N8=10000");
    // A case without a setup holds an empty function, which tests as false; calling it would
    // throw.
    if (c.setup) c.setup();
    std::string seen = Run(a_, "发钱", c.kind, c.amount, "");
    // The added comma and quote show that another argument follows the text, which the other lines
    // built with Say do not check.
    EXPECT_TRUE(Has(seen, Say("blue", "发钱", "张三", "", c.text) + ",'")) << c.kind << " " << WireToUtf8(seen);
    EXPECT_TRUE(Has(seen, ",'msg.gif')")) << WireToUtf8(seen);
    EXPECT_EQ(Y(a_, "N8"), c.giver) << c.kind;
    EXPECT_EQ(Y(b_, c.column), c.b) << c.kind;
    EXPECT_EQ(Y(c_, c.column), c.c) << c.kind;
    EXPECT_EQ(Y(d_, c.column), c.d) << c.kind;
    // Setting the columns anew at the top of the loop does not touch the slots, so what a setup
    // changed there is put back by hand.
    b_.Slot().IsMember = true;
    d_.Slot().Master = "无";
  }
  EXPECT_EQ(Y(a_, "N6"), 100);  // everybody includes the giver, paid in hand
}

TEST_F(HandOutTest, TheDepositMustCoverEveryOccupiedSlot) {
  int bound = Room3().InUseBound();
  // The deposit is measured against the room's bound times the capped share of 10000, and one less
  // is refused. The sum really spent is smaller, since just three members are paid: 30000.
  Set(a_, "N8=" + std::to_string(bound * 10000 - 1));
  EXPECT_TRUE(Has(Run(a_, "发钱", "同门", "20000", ""), Say("Red", "提示", "张三", "", "你的存款不够。")));
  EXPECT_EQ(Y(b_, "N8"), 0);
  Set(a_, "N8=" + std::to_string(bound * 10000));
  EXPECT_TRUE(Has(Run(a_, "发钱", "同门", "20000", ""), "每人发了10000两，共花了30000两存款"));  // at most 10000
}

TEST_F(HandOutTest, AFailedPaymentCostsNothing) {
  // Blocks any rise of a deposit, so taking the total from the giver could pass while paying the
  // shares fails. His 10000 must come back whole, and the others in the room hear nothing.
  server_.game.Db().Execute(
      "create trigger no_pay before update of N8 on Y when new.N8 > old.N8 begin select raise(abort, 'no'); end");
  std::string seen = Run(a_, "发钱", "同门", "100", "");
  EXPECT_TRUE(Has(seen, Say("Red", "错误", "张三", "", "在线发钱程序出错。"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(a_, "N8"), 10000);
  EXPECT_FALSE(Has(c_.Stream(), "ShowSay"));
}

TEST_F(HandOutTest, RefusedWithoutTheSessionOrWhenAShareWouldNotFit) {
  // The stored C7 no longer matches the token of the visitor's session, so the payment is refused
  // although he is still in the room.
  Set(a_, "C7='无'");
  EXPECT_TRUE(Has(Run(a_, "发钱", "同门", "100", ""), Say("Red", "提示", "张三", "", "你未登录。")));
  Set(a_, "C7='" + a_.Slot().Token + "'");
  // One receiver has room for 47 more and the share is 100. The whole payment is refused, so 王五
  // gets nothing either, though his own share would fit.
  Set(b_, "N8=2147483600");
  EXPECT_TRUE(Has(Run(a_, "发钱", "同门", "100", ""), "数目太大，无法办理。"));
  EXPECT_EQ(Y(a_, "N8"), 10000);
  EXPECT_EQ(Y(c_, "N8"), 0);
}

// ---------------------------------------------------------------------------------------
// Protection and the challenge ritual

TEST_F(SocialTest, ProtectionIsBought) {
  // Without a price set in the room's Protect key the service counts as closed.
  EXPECT_TRUE(Has(Run(a_, "保护", "", "", ""), Say("blue", "提示", "张三", "", "本站该功能未开放。")));
  SetRoomKey("Protect", "500");
  // One short of the price of 500, to fix the limit. With 800 the purchase goes through and leaves
  // 300.
  Set(a_, "N6=499");
  EXPECT_TRUE(Has(Run(a_, "保护", "", "", ""), "你的银两不够交保护费（500两）。"));
  EXPECT_FALSE(a_.Slot().Protected);
  Set(a_, "N6=800");
  EXPECT_TRUE(Has(Run(a_, "保护", "", "", ""), Say("blue", "提示", "张三", "", "你现在起不会再被攻击、点穴和偷钱了。")));
  EXPECT_TRUE(a_.Slot().Protected);
  EXPECT_EQ(Y(a_, "N6"), 300);
  // He has money enough, so the session that no longer matches is the only thing left to refuse
  // him.
  Set(b_, "N6=800,C7='无'");
  EXPECT_TRUE(Has(Run(b_, "保护", "", "", ""), "你是否未登录？"));
  EXPECT_EQ(Y(b_, "N6"), 800);
}

// Both fighters know the same art and hold equal, ample values, so that an attack is stopped by
// the rules of the ritual and not by a lack of strength. N16 is the stored reputation, and Repute
// is its counterpart in the room.
class ChallengeTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    server_.game.Db().Execute("insert into F(ID,C2,N1,N2,N4) values(950,'测试拳',100,50,0)");
    a_.Slot().MartialArt = b_.Slot().MartialArt = "0,950";
    Set(a_, "N1=100000,N2=100000,N4=400,N16=1000");
    Set(b_, "N1=100000,N2=100000,N4=400,N16=1000");
  }
  std::string Attack(Browser& from, const std::string& target) { return Run(from, "攻击", "950", "", target); }
};

TEST_F(ChallengeTest, AChallengeAcceptedIsAFightUntilTruce) {
  Browser c(server_);
  Arrive(c, "王五");
  SetRoomKey("Attack", "0");
  b_.Slot().Protected = true;
  std::string seen = Run(a_, "挑战", "", "", "李四");
  EXPECT_TRUE(Has(seen, Say("blue", "挑战", "张三", "李四", "%1向%2挑战，要求单挑(请在30秒应战，否则声望将受影响)")))
      << WireToUtf8(seen);
  EXPECT_TRUE(Has(Heard(c), "要求单挑"));
  // A challenge alone opens no fight.
  EXPECT_TRUE(Has(Attack(a_, "李四"), "本室不允许出招攻击。"));

  seen = Run(b_, "应战", "", "", "张三");
  EXPECT_TRUE(Has(seen, Say("blue", "应战", "李四", "张三", "%1接受%2的挑战，比武开始！"))) << WireToUtf8(seen);
  EXPECT_EQ(a_.State<social::Engagement>().action, "战斗");
  EXPECT_EQ(b_.State<social::Engagement>().partner, a_.Id());
  // The fighters strike each other, protection and the room's switch notwithstanding.
  EXPECT_TRUE(Has(Attack(a_, "李四"), "使用了一招测试拳"));
  EXPECT_TRUE(Has(Attack(b_, "张三"), "使用了一招测试拳"));
  EXPECT_TRUE(Has(Attack(c, "李四"), "本室不允许出招攻击。"));

  seen = Run(b_, "停战", "", "", "张三");
  EXPECT_TRUE(Has(seen, Say("blue", "停战", "李四", "张三", "%1不敢与%2再进行单挑，退出了单挑。"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(b_, "N16"), 900);
  EXPECT_EQ(b_.Slot().Repute, 48);
  EXPECT_EQ(Y(a_, "N16"), 1000);
  EXPECT_EQ(a_.State<social::Engagement>().action, "");
  EXPECT_EQ(b_.State<social::Engagement>().action, "");
  EXPECT_TRUE(Has(Attack(a_, "李四"), "本室不允许出招攻击。"));
}

TEST_F(ChallengeTest, OnlyAFightReachesPastProtection) {
  b_.Slot().Protected = true;
  Run(a_, "挑战", "", "", "李四");
  // An open challenge already names the right partner, and so does the proposal below. Protection
  // must give way to the state 战斗 and not to a mere request between the two.
  EXPECT_TRUE(Has(Attack(a_, "李四"), "你或对方已经申请了聊天保护，暂时不能攻击。"));
  b_.Slot().Sex = "女";
  Run(a_, "求婚", "", "", "李四");
  EXPECT_TRUE(Has(Attack(a_, "李四"), "你或对方已经申请了聊天保护，暂时不能攻击。"));
  // No blow may have gone through, so the value that attacks wear down is still full.
  EXPECT_EQ(Y(b_, "N2"), 100000);
}

TEST_F(ChallengeTest, ANewRequestWithdrawsTheChallenge) {
  Run(a_, "挑战", "", "", "李四");
  b_.Slot().Sex = "女";
  Run(a_, "求婚", "", "", "李四");
  EXPECT_TRUE(Has(Run(b_, "应战", "", "", "张三"), "%2没有向你挑战，无法应战。"));
  EXPECT_EQ(a_.State<social::Engagement>().action, "求婚");
}

TEST_F(ChallengeTest, AnUnansweredChallengeCostsTheChallengedHisReputation) {
  Run(a_, "挑战", "", "", "李四");
  server_.clock.Advance(31);
  std::string seen = Run(a_, "声望", "", "", "李四");
  EXPECT_TRUE(Has(seen, Say("blue", "声望", "张三", "李四", "%2因不敢接受%1的挑战，声望下降。"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(b_, "N16"), 900);
  EXPECT_EQ(b_.Slot().Repute, 48);
  EXPECT_EQ(a_.State<social::Engagement>().action, "");
  EXPECT_EQ(b_.State<social::Engagement>().action, "");
}

TEST_F(ChallengeTest, ShamingOneOfLessReputationOnlyCancels) {
  Run(a_, "挑战", "", "", "李四");
  b_.Slot().Repute = 40;
  server_.clock.Advance(31);
  EXPECT_TRUE(Has(Run(a_, "威望", "", "", "李四"), Say("red", "提示", "张三", "李四", "%2的声望还不如你。")));
  EXPECT_EQ(Y(b_, "N16"), 1000);
  EXPECT_EQ(a_.State<social::Engagement>().action, "");
  EXPECT_EQ(b_.State<social::Engagement>().action, "");
}

TEST_F(ChallengeTest, ALargeReputationFallsWithoutOverflow) {
  Set(b_, "N16=2147483647");
  // Must be high as well, because somebody below the challenger's repute would lose nothing.
  b_.Slot().Repute = 2147483647;
  Run(a_, "挑战", "", "", "李四");
  server_.clock.Advance(31);
  EXPECT_TRUE(Has(Run(a_, "声望", "", "", "李四"), "声望下降"));
  // Nine tenths of 2147483647, cut to a whole number. Multiplying by 9 in 32 bits would overflow,
  // and subtracting a tenth cut to a whole number would give 1932735283.
  EXPECT_EQ(Y(b_, "N16"), 1932735282);
}

TEST_F(ChallengeTest, AFightEndsWhenAFighterLeaves) {
  Run(a_, "挑战", "", "", "李四");
  Run(b_, "应战", "", "", "张三");
  Run(b_, "退出", "", "", "");
  EXPECT_EQ(a_.State<social::Engagement>().action, "");
  EXPECT_EQ(a_.State<social::Engagement>().partner, 0);
}

}  // namespace
}  // namespace jade
