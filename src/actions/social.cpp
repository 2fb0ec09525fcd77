// Proposals (求婚, 入派, 拜师, an art offered with 传授 武功) and their acceptance with 同意.
#include "actions/social.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "actions/social_common.h"
#include "actions/social_gifts.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "platform/ini_file.h"

namespace jade {

namespace social {


}  // namespace social

using namespace social;

namespace {

const char* const kFormatTeach = "命令格式错，正确格式是：/传授 类型 武功ID号或数量。";
const char* const kNoRequest = "操作失败，对方没有请求。";
const char* const kAcceptFailure = "调用程序时出错。";
const char* const kDisciple = "弟子";
constexpr int64_t kArtOfferCost = 1000;  // idle seconds a teacher spends on an offer
constexpr int kFounderArtsFrom = 41;     // arts from this ID on may belong to their founder's line

// Besides "none", the marks for a disciple who left his master or was dismissed count as having no
// master, so such a visitor can be taken on again.
bool Masterless(const std::string& master) { return master == kNone || master == "(叛师)" || master == "(开除)"; }
// Both pairings are spelled out because a plain inequality would also accept an empty or unknown
// sex.
bool OppositeSexes(const Visitor& a, const Visitor& b) {
  return (a.Sex == "男" && b.Sex == "女") || (a.Sex == "女" && b.Sex == "男");
}
bool IsLeader(const Game& game, const Visitor& v) { return IsLeaderIdentity(game.definitions, v.Identity); }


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

// Also used by AcceptProposal to tell the words that need a pending proposal from 传授, which has no
// row here.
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

Outcome Marry(Game& game, Visitor& a, Visitor& p, Engagement& proposal, ArtOffer&) {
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
  proposal = {};  // a proposal is answered once
  return Done("%1和%2结成江湖伴侣，共闯江湖");
}

Outcome Recruit(Game& game, Visitor& a, Visitor& p, Engagement& proposal, ArtOffer&) {
  if (!IsLeader(game, a) || p.Sect != kNone) return Refused("你不是门派的头领或%2已经在门派了。");
  ResultSet row = Characters(game.Db()).Read(p.ID, {column::kSect});
  if (row.Eof()) return Done("%1未能招收%2加入自己的门派。");
  if (row.Text(column::kSect) != kNone) return Done("%1未能招收%2加入自己的门派，因为%2已经有门派了。");
  Characters(game.Db()).Change(p.ID).Set({{column::kSect, a.Sect}, {column::kIdentity, kDisciple}}).Run();
  p.Sect = a.Sect;
  p.Identity = kDisciple;
  proposal = {};
  return Done("%1招收%2加入" + ScriptText(a.Sect));
}

Outcome TakeDisciple(Game& game, Visitor& a, Visitor& p, Engagement& proposal, ArtOffer&) {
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
  proposal = {};
  return Done("%1招收%2为自己的弟子。");
}

Outcome LearnArt(Game& game, Visitor& a, Visitor& p, Engagement&, ArtOffer& offer) {
  PairRows rows = ReadPair(game, a, p, {column::kName, column::kMaster, column::kArts});
  if (!rows.Found()) return Done("%1学习传授武功的操作失败。");
  std::string master = rows.acceptor.Text(column::kMaster);
  if (master != rows.proposer.Text(column::kName)) return Refused("%2不是你的师傅。");
  if (offer.art <= 0 || offer.from != p.ID) return Refused(kNoRequest);
  ResultSet f = game.Db().Query("select ID,C3,N4 from F where ID=? LIMIT 1", {offer.art});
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
  offer = {};
  return Done("%1学习师傅传授的武功成功。");
}

struct AcceptKind {
  const char* word;
  Outcome (*accept)(Game&, Visitor& acceptor, Visitor& proposer, Engagement& proposal, ArtOffer& offer);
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

constinit const RefusalRules kMarriageRules = kMarriageList;
constinit const RefusalRules kJoinSectRules = kJoinSectList;
constinit const RefusalRules kDiscipleRules = kDiscipleList;

ArtOffer& OfferTo(Room& room, int slot) { return room.SlotState<ArtOffer>(slot); }

Outcome AcceptProposal(Room& room, Game& game, int acceptor_slot, int proposer_slot, const std::string& kind) {
  const AcceptKind* k = AcceptKindOf(kind);
  Visitor& a = room.Slot(acceptor_slot);
  Visitor& p = room.Slot(proposer_slot);
  if (!k) return Refused("命令参数错，正确参数为：求婚、入派。");
  // An art offer is checked by LearnArt; a proposal must name the acceptor.
  Engagement& proposal = EngagementOf(room, proposer_slot);
  if (ProposalOf(kind) && !proposal.With(k->word, a)) return Refused(kNoRequest);
  return Guarded(game, "同意", a.ID, kAcceptFailure,
                 [&] { return k->accept(game, a, p, proposal, OfferTo(room, acceptor_slot)); });
}

Outcome ProposeCommand(const CommandLine& l) {
  const ProposalKind* k = ProposalOf(l.word);
  if (!k) return {};
  int ts = l.TargetSlot().value();
  EngagementOf(l.room, l.slot) = {k->word, l.room.Slot(ts).ID};
  return Announce(l, ts, Audience::kPair, k->colour, k->word, Done(k->announcement));
}

Outcome AcceptCommand(const CommandLine& l) {
  const AcceptKind* k = AcceptKindOf(l.b);
  std::optional<int> ps = FindPartner(l);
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
  OfferTo(l.room, ts) = {art_id, teacher.ID};
  std::string text = "%1传给%2一套武功（ID:" + std::to_string(art_id) + "，如果要学习，请用命令：/同意 传授）";
  return Announce(l, ts, Audience::kPair, "Blue", "传授", Done(text));
}

}  // namespace

namespace {

// What 传授 teaches: c, or ten when c is left out; nullopt for a c that is no number.
std::optional<int> TeachAmount(const CommandLine& l) {
  return l.c.empty() ? std::optional<int>(10) : ParseInt32(l.c);
}

const RefusalRule kAcceptList[] = {
    NamingTarget([](const CommandLine& l) { return !AcceptKindOf(l.b); }, "命令参数错，正确参数为：求婚、入派。"),
    NamingTarget(NoPartner, "%2不在线，无法同意他的请求。"),
};
const RefusalRule kTeachList[] = {
    NamingTarget(NoPartner, "%2不在线，无法进行传授。"),
    NamingTarget([](const CommandLine& l) { return l.b.empty() || (l.b == "武功" && l.c.empty()); }, kFormatTeach),
    NamingTarget([](const CommandLine& l) { return !TeachAmount(l); }, kFormatTeach),
};

}  // namespace

constinit const RefusalRules kAcceptRules = kAcceptList;
constinit const RefusalRules kTeachRules = kTeachList;

Outcome TeachCommand(const CommandLine& l) {
  std::optional<int> ts = FindPartner(l);
  int number = TeachAmount(l).value();
  if (l.b == "武功") return OfferArt(l, *ts, number);
  return Announce(l, *ts, Audience::kPair, "blue", "传授", TeachResource(l.room, l.game, l.slot, *ts, number, l.b));
}

}  // namespace jade
