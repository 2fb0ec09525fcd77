// The challenge ritual (挑战, 应战, 声望, 停战) that lets two visitors fight, and the room
// part that ends a fight when a fighter leaves.
#include "actions/challenge.h"

#include "actions/social_common.h"
#include "chat/rank.h"
#include "chat/room_part.h"
#include "db/characters.h"
#include "game/game.h"

namespace jade {

using namespace social;

namespace {

const char* const kLoseFaceFailure = "调用不接受挑战程序时出错。";
const char* const kChallenge = "挑战";
const char* const kAnswer = "应战";
constexpr int kChallengeRepute = 11;     // least reputation of a challenger
constexpr int64_t kShameWait = 31;       // seconds a challenger waits before shaming
constexpr int64_t kRoomReputeLoss = 2;

}  // namespace

namespace {


const RefusalRule kChallengeList[] = {
    NamingTarget([](const CommandLine& l) { return !l.room.Config().Challenge || l.Speaker().Hidden; }, "不室不允许挑战。"),
    NamingTarget([](const CommandLine& l) { return l.Speaker().Repute < kChallengeRepute; }, "你的声望不够，不能挑战别人。"),
    NamingTarget([](const CommandLine& l) { return l.Speaker().AgeDays <= l.game.settings.NewUser; },
                 "你现在还是小孩子，不能挑战别人。"),
    NamingTarget(NoPartner, "%2不在线，无法挑战。"),
    NamingTarget([](const CommandLine& l) { return l.Target().AgeDays <= l.game.settings.NewUser; }, "不能挑战未成年人。"),
    NamingTarget([](const CommandLine& l) {
      return l.room.IsOfficer(l.Speaker()) || l.room.IsOfficer(l.Target());
    }, "管理员不能挑战也不能被挑战。"),
    NamingTarget([](const CommandLine& l) { return EngagementOf(l.room, *l.TargetSlot()).action == kFight; },
                 "%2已经战斗中，不能再挑战。"),
};

bool Engaged(const CommandLine& l, const char* action) { return EngagementOf(l.room, l.slot).action == action; }

const RefusalRule kAnswerChallengeList[] = {
    NamingTarget([](const CommandLine& l) { return !Engaged(l, kAnswer); }, "没有人向你挑战。"),
    NamingTarget(NoPartner, "%2不在线，无法应战。"),
};
const RefusalRule kShameList[] = {
    NamingTarget([](const CommandLine& l) { return !Engaged(l, kChallenge); }, "你还没有向别人挑战呢。"),
    NamingTarget([](const CommandLine& l) { return l.room.Now() - l.Speaker().LastActive < kShameWait; },
                 "还没有过30秒的时间，不要急着破坏别人的声望。"),
    NamingTarget(NoPartner, "%2不在线，无法使用。"),
};
const RefusalRule kTruceList[] = {NamingTarget(NoPartner, "%2不在线，无法使用。")};

}  // namespace

constinit const RefusalRules kChallengeRules = kChallengeList;
constinit const RefusalRules kAnswerChallengeRules = kAnswerChallengeList;
constinit const RefusalRules kShameRules = kShameList;
constinit const RefusalRules kTruceRules = kTruceList;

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
  EngagementOf(l.room, ts) = {kAnswer, l.Speaker().ID};
  EngagementOf(l.room, l.slot) = {kChallenge, l.room.Slot(ts).ID};
  return Announce(l, ts, Audience::kRoom, "blue", kChallenge, Done("%1向%2挑战，要求单挑(请在30秒应战，否则声望将受影响)"));
}

Outcome AnswerChallengeCommand(const CommandLine& l) {
  Engagement& mine = EngagementOf(l.room, l.slot);
  std::optional<int> ts = FindPartner(l);
  Engagement& theirs = EngagementOf(l.room, *ts);
  // A challenge the challenger has since replaced is no longer there to answer.
  if (!mine.With(kAnswer, l.room.Slot(*ts)) || !theirs.With(kChallenge, l.Speaker())) {
    return RefuseLine(l, "%2没有向你挑战，无法应战。");
  }
  mine.action = theirs.action = kFight;
  return Announce(l, *ts, Audience::kRoom, "blue", kAnswer, Done("%1接受%2的挑战，比武开始！"));
}

Outcome ShameCommand(const CommandLine& l) {
  Visitor& s = l.Speaker();
  Engagement& mine = EngagementOf(l.room, l.slot);
  std::optional<int> ts = FindPartner(l);
  Visitor& t = l.room.Slot(*ts);
  if (!mine.With(kChallenge, t)) return RefuseLine(l, "你还没有向%2挑战呢。");
  auto cancel = [&] {
    mine = {};
    Engagement& theirs = EngagementOf(l.room, *ts);
    if (theirs.With(kAnswer, s)) theirs = {};  // his own later request stays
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
  Engagement& mine = EngagementOf(l.room, l.slot);
  Engagement& theirs = EngagementOf(l.room, *ts);
  bool mine_fights = mine.With(kFight, l.room.Slot(*ts)), theirs_fights = theirs.With(kFight, l.Speaker());
  if (!mine_fights && !theirs_fights) return RefuseLine(l, "%2与你并非战斗状态。");
  Outcome out = LoseFace(l.room, l.game, l.slot, true);
  if (!out.failed) {
    if (mine_fights) mine = {};
    if (theirs_fights) theirs = {};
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
      Engagement& e = EngagementOf(room, i);
      if (i != slot && e.action == kFight && e.partner == id) e = {};
    }
  }
};

}  // namespace

std::unique_ptr<RoomPart> MakeChallengeTies() { return std::make_unique<Ties>(); }

}  // namespace jade
