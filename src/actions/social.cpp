// Proposals (求婚, 入派, 拜师, an art offered with 传授 武功), their acceptance with 同意,
// and the challenge ritual (挑战, 应战, 声望, 停战); the shared plumbing of the social
// commands. The gifts, teaching, titles, money and protection are in social_gifts.cpp.
#include "actions/social.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "actions/social_common.h"
#include "chat/rank.h"
#include "chat/room_part.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "platform/ini_file.h"

namespace jade {

namespace social {

std::optional<int> FindPartner(const CommandLine& l, bool self_too) {
  std::optional<int> found = l.TargetSlot();
  if (!found || (*found == l.slot && !self_too)) return std::nullopt;
  const Visitor& v = l.room.Slot(*found);
  if (v.ID <= 0 || v.IsRobber) return std::nullopt;  // nobody to write a relation to
  return found;
}

bool NoPartner(const CommandLine& l) { return !FindPartner(l); }

Outcome RefuseLine(const CommandLine& l, const std::string& text) { return Refuse(l, "red", true, text, l.d); }

Outcome Announce(const CommandLine& l, int other, Audience to, const char* colour, const char* kind, Outcome out,
                 std::string_view extra) {
  std::string target = other >= 0 ? l.room.Slot(other).Name : "";
  out = Announced(std::move(out), colour, kind, {l.Speaker().Name, target}, to, other);
  if (out.to != Audience::kSpeaker) out.extra = extra;
  return out;
}

}  // namespace social

using namespace social;

namespace {

const char* const kFormatTeach = "命令格式错，正确格式是：/传授 类型 武功ID号或数量。";
const char* const kNoRequest = "操作失败，对方没有请求。";
const char* const kAcceptFailure = "调用程序时出错。";
const char* const kLoseFaceFailure = "调用不接受挑战程序时出错。";
const char* const kDisciple = "弟子";
const char* const kChallenge = "挑战";
const char* const kAnswer = "应战";
constexpr int64_t kArtOfferCost = 1000;  // idle seconds a teacher spends on an offer
constexpr int kFounderArtsFrom = 41;     // arts from this ID on may belong to their founder's line
constexpr int kChallengeRepute = 11;     // least reputation of a challenger
constexpr int64_t kShameWait = 31;       // seconds a challenger waits before shaming
constexpr int64_t kRoomReputeLoss = 2;

bool Masterless(const std::string& master) { return master == kNone || master == "(叛师)" || master == "(开除)"; }
bool OppositeSexes(const Visitor& a, const Visitor& b) {
  return (a.Sex == "男" && b.Sex == "女") || (a.Sex == "女" && b.Sex == "男");
}
bool IsLeader(const Game& game, const Visitor& v) { return IsLeaderIdentity(game.definitions, v.Identity); }

void ClearPending(Visitor& v) {
  v.PendingAction.clear();
  v.PendingPartner = 0;
}
// a's pending state names b under that word.
bool Pending(const Visitor& a, const char* word, const Visitor& b) {
  return a.PendingAction == word && a.PendingPartner == b.ID && b.ID > 0;
}

// ---------------------------------------------------------------------------------------
// Proposals

struct ProposalKind {
  const char* word;
  const char* colour;
  const char* announcement;
};

const ProposalKind kProposals[] = {
    {"求婚", "Blue", "%1向%2求婚。"},
    {"入派", "blue", "%1想加入%2的门派。"},
    {"拜师", "Blue", "%1想拜%2为师。"},
};

const ProposalKind* ProposalOf(std::string_view word) {
  auto found = std::find_if(std::begin(kProposals), std::end(kProposals),
                            [&](const ProposalKind& k) { return word == k.word; });
  return found == std::end(kProposals) ? nullptr : &*found;
}

// The names as the database has them: a visitor may go by a temporary name in the room.
struct PairRows {
  ResultSet acceptor, proposer;
  bool Found() const { return !acceptor.Eof() && !proposer.Eof(); }
};
PairRows ReadPair(Game& game, const Visitor& a, const Visitor& p, std::initializer_list<std::string_view> columns) {
  Characters chars(game.Db());
  return {chars.Read(a.ID, columns), chars.Read(p.ID, columns)};
}

Outcome Marry(Game& game, Visitor& a, Visitor& p) {
  if (IsMarriedTo(a.Spouse) || IsMarriedTo(p.Spouse)) return Refused("你们中有一人已经有伴侣了。");
  PairRows rows = ReadPair(game, a, p, {column::kName, column::kSpouse});
  if (!rows.Found() || IsMarriedTo(rows.proposer.Text(column::kSpouse)) ||
      IsMarriedTo(rows.acceptor.Text(column::kSpouse))) {
    return Done("%1和%2未能结成江湖伴侣。");
  }
  std::string a_name = rows.acceptor.Text(column::kName), p_name = rows.proposer.Text(column::kName);
  Characters chars(game.Db());
  DbTransaction tx(game.Db());
  chars.Set(p.ID, column::kSpouse, a_name);
  chars.Set(a.ID, column::kSpouse, p_name);
  tx.Commit();
  p.Spouse = a_name;
  a.Spouse = p_name;
  ClearPending(p);  // a proposal is answered once
  return Done("%1和%2结成江湖伴侣，共闯江湖");
}

Outcome Recruit(Game& game, Visitor& a, Visitor& p) {
  if (!IsLeader(game, a) || p.Sect != kNone) return Refused("你不是门派的头领或%2已经在门派了。");
  ResultSet row = Characters(game.Db()).Read(p.ID, {column::kSect});
  if (row.Eof()) return Done("%1未能招收%2加入自己的门派。");
  if (row.Text(column::kSect) != kNone) return Done("%1未能招收%2加入自己的门派，因为%2已经有门派了。");
  Characters(game.Db()).Change(p.ID).Set({{column::kSect, a.Sect}, {column::kIdentity, kDisciple}}).Run();
  p.Sect = a.Sect;
  p.Identity = kDisciple;
  ClearPending(p);
  return Done("%1招收%2加入" + ScriptText(a.Sect));
}

Outcome TakeDisciple(Game& game, Visitor& a, Visitor& p) {
  Characters chars(game.Db());
  ResultSet student = chars.Read(p.ID, {column::kMaster, column::kExperience});
  ResultSet master = chars.Read(a.ID, {column::kName, column::kWageBase});
  if (student.Eof() || master.Eof()) return Done("%1未能招收%2为自己的弟子。");
  if (!Masterless(student.Text(column::kMaster))) return Done("%1未能招收%2为自己的弟子，因为%2已经有师傅了。");
  // The master's teaching counter grows by the disciple's experience.
  int64_t experience = student.Int64(column::kExperience);
  if (!FitsColumn(master.Int64(column::kWageBase) + experience)) return Refused(kTooMuchText);
  std::string name = master.Text(column::kName);
  DbTransaction tx(game.Db());
  chars.Set(p.ID, column::kMaster, name);
  chars.Credit(a.ID, column::kWageBase, experience);
  tx.Commit();
  p.Master = name;
  ClearPending(p);
  return Done("%1招收%2为自己的弟子。");
}

Outcome LearnArt(Game& game, Visitor& a, Visitor& p) {
  PairRows rows = ReadPair(game, a, p, {column::kName, column::kMaster, column::kArts});
  if (!rows.Found()) return Done("%1学习传授武功的操作失败。");
  std::string master = rows.acceptor.Text(column::kMaster);
  if (master != rows.proposer.Text(column::kName)) return Refused("%2不是你的师傅。");
  if (a.ArtOffer <= 0 || a.ArtOfferFrom != p.ID) return Refused(kNoRequest);
  ResultSet f = game.Db().Query("select ID,C3,N4 from F where ID=? LIMIT 1", {a.ArtOffer});
  if (f.Eof()) return Done("%1学习传授武功的操作失败。");
  if (a.Level < f.Int64("N4")) return Done("%1学习传授的武功失败。原因：等级不够。");
  std::string founder = f.Text("C3");
  if (f.Int64("ID") >= kFounderArtsFrom && founder != kNone && founder != master) {
    return Done("该武功只有" + ScriptText(founder) + "的弟子才可以修习。");
  }
  // The list as stored: the room's copy is not refreshed by every lesson.
  std::string arts = rows.acceptor.Text(column::kArts);
  std::string entry = "," + std::to_string(f.Int64("ID"));
  if (static_cast<int64_t>(arts.size() + entry.size()) >= game.settings.WG_Max_Length) {
    return Done("%1学习传授的武功失败，原因：武功学太多了。");
  }
  Characters(game.Db()).Set(a.ID, column::kArts, arts + entry);
  a.MartialArt = arts + entry;
  a.ArtOffer = a.ArtOfferFrom = 0;
  return Done("%1学习师傅传授的武功成功。");
}

struct AcceptKind {
  const char* word;
  Outcome (*accept)(Game&, Visitor& acceptor, Visitor& proposer);
  const char* colour;
  const char* kind;  // of the announcement
};

const AcceptKind kAcceptKinds[] = {
    {"求婚", Marry, "blue", "结婚"},
    {"入派", Recruit, "blue", "入派"},
    {"拜师", TakeDisciple, "Blue", "拜师"},
    {"传授", LearnArt, "blue", "传授"},
};

const AcceptKind* AcceptKindOf(std::string_view word) {
  auto found = std::find_if(std::begin(kAcceptKinds), std::end(kAcceptKinds),
                            [&](const AcceptKind& k) { return word == k.word; });
  return found == std::end(kAcceptKinds) ? nullptr : &*found;
}

}  // namespace

Outcome AcceptProposal(Room& room, Game& game, int acceptor_slot, int proposer_slot, const std::string& kind) {
  const AcceptKind* k = AcceptKindOf(kind);
  Visitor& a = room.Slot(acceptor_slot);
  Visitor& p = room.Slot(proposer_slot);
  if (!k) return Refused("命令参数错，正确参数为：求婚、入派。");
  // An art offer is checked by LearnArt; a proposal must name the acceptor.
  if (ProposalOf(kind) && !Pending(p, k->word, a)) return Refused(kNoRequest);
  return Guarded(game, "同意", a.ID, kAcceptFailure, [&] { return k->accept(game, a, p); });
}

Outcome ProposeCommand(const CommandLine& l) {
  const ProposalKind* k = ProposalOf(l.word);
  if (!k) return {};
  int ts = l.TargetSlot().value();
  Visitor& s = l.Speaker();
  s.PendingAction = k->word;
  s.PendingPartner = l.room.Slot(ts).ID;
  return Announce(l, ts, Audience::kPair, k->colour, k->word, Done(k->announcement));
}

Outcome AcceptCommand(const CommandLine& l) {
  const AcceptKind* k = AcceptKindOf(l.b);
  if (!k) return RefuseLine(l, "命令参数错，正确参数为：求婚、入派。");
  std::optional<int> ps = FindPartner(l);
  if (!ps) return RefuseLine(l, "%2不在线，无法同意他的请求。");
  return Announce(l, *ps, Audience::kPair, k->colour, k->kind, AcceptProposal(l.room, l.game, l.slot, *ps, l.b));
}

// ---------------------------------------------------------------------------------------
// 传授: an art is offered here; experience, skill and inner force are taught by TeachResource.

namespace {

Outcome OfferArt(const CommandLine& l, int ts, int art_id) {
  Visitor& teacher = l.Speaker();
  teacher.EnterTime += kArtOfferCost;  // spent even when the offer fails
  if (art_id <= 0 || CountListItem(teacher.MartialArt, std::to_string(art_id)) == 0) {
    return RefuseLine(l, "你不会这个武功吧？");
  }
  Visitor& student = l.room.Slot(ts);
  student.ArtOffer = art_id;
  student.ArtOfferFrom = teacher.ID;
  std::string text = "%1传给%2一套武功（ID:" + std::to_string(art_id) + "，如果要学习，请用命令：/同意 传授）";
  return Announce(l, ts, Audience::kPair, "Blue", "传授", Done(text));
}

}  // namespace

Outcome TeachCommand(const CommandLine& l) {
  std::optional<int> ts = FindPartner(l);
  if (!ts) return RefuseLine(l, "%2不在线，无法进行传授。");
  bool art = l.b == "武功";
  if (l.b.empty() || (art && l.c.empty())) return RefuseLine(l, kFormatTeach);
  std::optional<int> number = l.c.empty() ? std::optional<int>(10) : ParseInt32(l.c);
  if (!number) return RefuseLine(l, kFormatTeach);
  if (art) return OfferArt(l, *ts, *number);
  return Announce(l, *ts, Audience::kPair, "blue", "传授", TeachResource(l.room, l.game, l.slot, *ts, *number, l.b));
}

// ---------------------------------------------------------------------------------------
// The challenge ritual

namespace {

bool OfficerOrPowerAdmin(const CommandLine& l, const Visitor& v) {
  return RankOf(v.Sect, l.room.Config(), l.game.settings) >= Rank::kOfficer;
}

const RefusalRule kChallengeList[] = {
    NamingTarget([](const CommandLine& l) { return !l.room.Config().Challenge || l.Speaker().Hidden; }, "不室不允许挑战。"),
    NamingTarget([](const CommandLine& l) { return l.Speaker().Repute < kChallengeRepute; }, "你的声望不够，不能挑战别人。"),
    NamingTarget([](const CommandLine& l) { return l.Speaker().AgeDays <= l.game.settings.NewUser; },
                 "你现在还是小孩子，不能挑战别人。"),
    NamingTarget(NoPartner, "%2不在线，无法挑战。"),
    NamingTarget([](const CommandLine& l) { return l.Target().AgeDays <= l.game.settings.NewUser; }, "不能挑战未成年人。"),
    NamingTarget([](const CommandLine& l) {
      return OfficerOrPowerAdmin(l, l.Speaker()) || OfficerOrPowerAdmin(l, l.Target());
    }, "管理员不能挑战也不能被挑战。"),
    NamingTarget([](const CommandLine& l) { return l.Target().PendingAction == kFight; }, "%2已经战斗中，不能再挑战。"),
};

const RefusalRule kMarriageList[] = {
    NamingTarget(NoPartner, "%2不在线，无法向他求婚。"),
    NamingTarget([](const CommandLine& l) { return IsMarriedTo(l.Speaker().Spouse) || IsMarriedTo(l.Target().Spouse); },
                 "你们中有一人已经有伴侣了，不能向他求婚。"),
    NamingTarget([](const CommandLine& l) { return !OppositeSexes(l.Speaker(), l.Target()); },
                 "由于你们的性别问题，目前的法律不允许你们结婚。"),
};
const RefusalRule kJoinSectList[] = {
    NamingTarget(NoPartner, "%2不在线，加入他的门派。"),
    NamingTarget([](const CommandLine& l) { return !IsLeader(l.game, l.Target()) || l.Speaker().Sect != kNone; },
                 "%2不是一个门派头领，或你已经有门派了。"),
};
const RefusalRule kDiscipleList[] = {
    NamingTarget(NoPartner, "%2不在线，无法向他拜师。"),
    NamingTarget([](const CommandLine& l) { return !Masterless(l.Speaker().Master); }, "你现在已经有师傅了，除非你去……"),
    NamingTarget([](const CommandLine& l) { return l.Speaker().Level >= l.Target().Level; },
                 "%2的武功还不如你，不能拜他为师。"),
};

}  // namespace

constinit const RefusalRules kChallengeRules = kChallengeList;
constinit const RefusalRules kMarriageRules = kMarriageList;
constinit const RefusalRules kJoinSectRules = kJoinSectList;
constinit const RefusalRules kDiscipleRules = kDiscipleList;

Outcome LoseFace(Room& room, Game& game, int loser_slot, bool fled) {
  Visitor& loser = room.Slot(loser_slot);
  return Guarded(game, fled ? "停战" : "声望", loser.ID, kLoseFaceFailure, [&]() -> Outcome {
    // Widened first: nine times a large reputation would not fit the column on the way.
    Characters(game.Db()).Change(loser.ID).SetSql("N16=CAST(N16 AS BIGINT)*9/10").Run();
    if (FitsColumn(int64_t{loser.Repute} - kRoomReputeLoss)) loser.Repute -= kRoomReputeLoss;
    return Done(fled ? "%1不敢与%2再进行单挑，退出了单挑。" : "%2因不敢接受%1的挑战，声望下降。");
  });
}

Outcome ChallengeCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Visitor& s = l.Speaker();
  Visitor& t = l.room.Slot(ts);
  t.PendingAction = kAnswer;
  t.PendingPartner = s.ID;
  s.PendingAction = kChallenge;
  s.PendingPartner = t.ID;
  return Announce(l, ts, Audience::kRoom, "blue", kChallenge, Done("%1向%2挑战，要求单挑(请在30秒应战，否则声望将受影响)"));
}

Outcome AnswerChallengeCommand(const CommandLine& l) {
  Visitor& s = l.Speaker();
  if (s.PendingAction != kAnswer) return RefuseLine(l, "没有人向你挑战。");
  std::optional<int> ts = FindPartner(l);
  if (!ts) return RefuseLine(l, "%2不在线，无法应战。");
  Visitor& t = l.room.Slot(*ts);
  // A challenge the challenger has since replaced is no longer there to answer.
  if (!Pending(s, kAnswer, t) || !Pending(t, kChallenge, s)) return RefuseLine(l, "%2没有向你挑战，无法应战。");
  s.PendingAction = t.PendingAction = kFight;
  return Announce(l, *ts, Audience::kRoom, "blue", kAnswer, Done("%1接受%2的挑战，比武开始！"));
}

Outcome ShameCommand(const CommandLine& l) {
  Visitor& s = l.Speaker();
  if (s.PendingAction != kChallenge) return RefuseLine(l, "你还没有向别人挑战呢。");
  if (l.room.Now() - s.LastActive < kShameWait) return RefuseLine(l, "还没有过30秒的时间，不要急着破坏别人的声望。");
  std::optional<int> ts = FindPartner(l);
  if (!ts) return RefuseLine(l, "%2不在线，无法使用。");
  Visitor& t = l.room.Slot(*ts);
  if (!Pending(s, kChallenge, t)) return RefuseLine(l, "你还没有向%2挑战呢。");
  auto cancel = [&] {
    ClearPending(s);
    if (Pending(t, kAnswer, s)) ClearPending(t);  // his own later request stays
  };
  if (t.Repute < s.Repute) {
    cancel();
    return RefuseLine(l, "%2的声望还不如你。");
  }
  Outcome out = LoseFace(l.room, l.game, *ts, false);
  if (!out.failed) cancel();
  return Announce(l, *ts, Audience::kRoom, "blue", "声望", std::move(out));
}

Outcome TruceCommand(const CommandLine& l) {
  std::optional<int> ts = FindPartner(l);
  if (!ts) return RefuseLine(l, "%2不在线，无法使用。");
  Visitor& s = l.Speaker();
  Visitor& t = l.room.Slot(*ts);
  bool mine = Pending(s, kFight, t), theirs = Pending(t, kFight, s);
  if (!mine && !theirs) return RefuseLine(l, "%2与你并非战斗状态。");
  Outcome out = LoseFace(l.room, l.game, l.slot, true);
  if (!out.failed) {
    if (mine) ClearPending(s);
    if (theirs) ClearPending(t);
  }
  return Announce(l, *ts, Audience::kRoom, "blue", "停战", std::move(out));
}

// ---------------------------------------------------------------------------------------
// A fight ends when a fighter leaves: the one who stays no longer fights a name that is gone.

namespace {

class Ties : public RoomPart {
 public:
  void OnLeave(Room& room, int slot) override {
    int id = room.Slot(slot).ID;
    if (id <= 0) return;
    for (int i = 0; i < room.InUseBound(); ++i) {
      Visitor& v = room.Slot(i);
      if (i != slot && v.PendingAction == kFight && v.PendingPartner == id) ClearPending(v);
    }
  }
};

}  // namespace

std::unique_ptr<RoomPart> MakeSocialTies() { return std::make_unique<Ties>(); }

}  // namespace jade
