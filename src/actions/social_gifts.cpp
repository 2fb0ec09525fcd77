// What visitors give each other: experience, skill or inner force taught (传授), resources
// and goods given (赠送), sect titles (册封), money handed out to those online (发钱, 分钱),
// and chat protection bought (保护). Every move debits the giver and credits the receiver
// in one transaction, in 64 bits, and is announced once written.
#include <algorithm>
#include <iterator>
#include <vector>

#include "actions/hunting.h"
#include "actions/social.h"
#include "actions/social_common.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "platform/ini_file.h"

namespace jade {

using namespace social;

namespace {

const char* const kMembersOnly = "该功能只有会员才可以使用！";
const char* const kTeachFailure = "调用传授程序时出错。";
const char* const kGiftFailure = "调用赠送物品程序时出错。";
const char* const kTitleFailure = "程序出现内部错误。";
const char* const kHandOutFailure = "在线发钱程序出错。";
const char* const kProtectFailure = "调用聊天保护程序时出错。";
const char* const kGiftFormat = "命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)";
const char* const kHandOutFormat = "命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量";
// Resource gifts below this, zero and negative amounts included, are raised to it. A goods gift
// doesn't use it, because its number is an ID.
constexpr int kLeastGift = 10;
// A share outside these two bounds is clamped, not refused: 50 is handed out as 100 and 20000 as
// 10000.
constexpr int kLeastHandOut = 100;
constexpr int kMostHandOut = 10000;
constexpr int kGoodsListReserve = 3;  // room kept below WP_Max_Length for one more entry

// Two visitors without a sect hold equal Sect values, so the second test keeps them from being
// taught at the better rate of fellow members.
bool SameSect(const Visitor& a, const Visitor& b) { return a.Sect == b.Sect && a.Sect != kNone; }

// ---------------------------------------------------------------------------------------
// Teaching

struct TeachKind {
  const char* word;   // nullptr: anything else
  const char* shown;
  const char* column;
  // A smaller request is raised to this before anything is checked or paid.
  int least;
  // What the student gains for the amount the teacher pays. Integer division drops the remainder,
  // and the part not received goes to nobody.
  int64_t (*received)(int64_t amount, bool same_sect);
};

// The row without a word must stay last, since the lookup stops there. Paying 100 experience gives
// a fellow member 200 / 3 = 66 points and anyone else 33; paying 100 inner force gives 50 or 25.
// Skill passes over in full.
const TeachKind kTeachKinds[] = {
    {"经验", "经验", column::kExperience, 100, [](int64_t n, bool same) { return same ? n * 2 / 3 : n / 3; }},
    {"技能", "技能", column::kSkill, 5, [](int64_t n, bool) { return n; }},
    {nullptr, "内力", column::kInnerForce, 100, [](int64_t n, bool same) { return same ? n / 2 : n / 4; }},
};

const TeachKind& TeachKindOf(const std::string& word) {
  for (const TeachKind& k : kTeachKinds) {
    if (!k.word || word == k.word) return k;
  }
  return kTeachKinds[std::size(kTeachKinds) - 1];
}

// Checks both characters as stored in the database, then debits the teacher by the full amount and
// credits the student with the reduced one. Most failures come back as ordinary text meant for the
// audience; the overflow case is marked refused and concerns the actor alone.
SocialOutcome Teach(Game& game, const Visitor& teacher, const Visitor& student, int64_t amount, const TeachKind& k) {
  Characters chars(game.Db());
  ResultSet mine = chars.Read(IdOf(teacher), {column::kProfession, k.column});
  if (mine.Eof()) return {"%1可能未正常登录。"};
  ResultSet theirs = chars.Read(IdOf(student), {column::kProfession, k.column});
  if (theirs.Eof()) return {"%2可能未正常登录，传授失败。"};
  std::string sum = std::to_string(amount);
  std::string failed = "%1想传授给%2" + sum + "的" + k.shown + "，但未成功。";
  bool skill = std::string_view(k.column) == column::kSkill;
  if (skill && mine.Text(column::kProfession) != theirs.Text(column::kProfession)) {
    return {"因%1与%2的职业不同，不能互相传授技能。"};
  }
  // The student must stay below the level the teacher has before paying. With a teacher at 50 and
  // an amount of 5, a student at 44 may learn (49), but one at 45 would reach 50 and is turned
  // away.
  if (skill && theirs.Int64(k.column) + amount >= mine.Int64(k.column)) {
    return {"因%2的技能已经达到了相当的水平，%1不能传授技能给%2。"};
  }
  if (mine.Int64(k.column) < amount) return {failed};
  int64_t received = k.received(amount, SameSect(teacher, student));
  // Tested with what the student receives, not with what the teacher pays, and before the
  // transaction opens.
  if (!FitsColumn(theirs.Int64(k.column) + received)) return Refused(kTooMuchText);
  DbTransaction tx(game.Db());
  // The balance was read before the transaction began, so the debit's own result decides whether
  // the credit may follow.
  if (!chars.Debit(IdOf(teacher), k.column, amount)) return {failed};  // rolled back
  chars.Credit(IdOf(student), k.column, received);
  tx.Commit();
  // Skill is announced as the amount paid, which equals the amount gained; the other kinds
  // announce the reduced figure that reached the student.
  if (skill) return {"%1传授给%2技能" + sum + "级"};
  return {std::string("%1传授给%2") + k.shown + std::to_string(received) + "点。"};
}

}  // namespace

SocialOutcome TeachResource(Room& room, Game& game, int teacher_slot, int student_slot, int amount,
                            const std::string& kind) {
  const Visitor& teacher = room.Slot(teacher_slot);
  if (game.settings.Member && !teacher.IsMember) return Refused(kMembersOnly);
  const TeachKind& k = TeachKindOf(kind);
  // Raising to the minimum also turns zero and negative requests into positive ones, so the debit
  // can't run backwards. An experience request of 7 is taught as 100.
  int64_t sum = std::max(amount, k.least);
  return Guarded(game, "传授", teacher, kTeachFailure,
                 [&] { return Teach(game, teacher, room.Slot(student_slot), sum, k); });
}

// ---------------------------------------------------------------------------------------
// Gifts

namespace {

struct Resource {
  // Compared with the typed kind and also shown as the name of the gift in the announcement.
  const char* word;
  const char* column;
};

const Resource kResources[] = {
    {"神豆", column::kBeans}, {"银两", column::kSilver}, {"肉干", column::kDriedMeat}, {"玄冰", column::kIce},
    {"矿石", column::kOre},   {"药材", column::kHerbs},  {"木材", column::kWood},
};

// A null result tells GiveGift that the kind is no resource and that the number is a goods ID.
const Resource* ResourceOf(const std::string& word) {
  auto found = std::find_if(std::begin(kResources), std::end(kResources), [&](const Resource& r) { return word == r.word; });
  return found == std::end(kResources) ? nullptr : &*found;
}

// Unlike teaching, a gift loses nothing on the way: the same amount is debited and credited in the
// same column.
SocialOutcome GiveResource(Game& game, const Visitor& giver, const Visitor& receiver, int64_t amount, const Resource& r) {
  Characters chars(game.Db());
  ResultSet mine = chars.Read(IdOf(giver), {r.column});
  if (mine.Eof()) return {"%1可能未登录。"};
  std::string empty_handed = std::string("%1装着要赠送给%2") + r.word + "，但又拿不出东西来。";
  if (mine.Int64(r.column) < amount) return {empty_handed};
  ResultSet theirs = chars.Read(IdOf(receiver), {r.column});
  if (theirs.Eof()) return {"%1对%2的赠送失败。"};
  if (!FitsColumn(theirs.Int64(r.column) + amount)) return Refused(kTooMuchText);
  DbTransaction tx(game.Db());
  if (!chars.Debit(IdOf(giver), r.column, amount)) return {empty_handed};
  chars.Credit(IdOf(receiver), r.column, amount);
  tx.Commit();
  return {"%1赠送给%2" + std::to_string(amount) + "个" + r.word};
}

// Goods are kept as a list of IDs in one text column, so a gift takes one entry off the giver's
// list and appends it to the receiver's, rewriting both.
SocialOutcome GiveGoods(Game& game, Visitor& giver, const Visitor& receiver, int goods) {
  const char* empty_handed = "%1装着要赠送给%2物品，但又拿不出东西来。";
  Characters chars(game.Db());
  ResultSet mine = chars.Read(IdOf(giver), {column::kGoods});
  if (mine.Eof()) return {"%1可能未登录。"};
  std::string id = std::to_string(goods);
  std::string left = mine.Text(column::kGoods);
  // RemoveListItem edits the copy in place, so from here on it is the list the giver will be left
  // with. ID 0 is turned away before the list is searched.
  if (goods == 0 || !RemoveListItem(left, id)) return {empty_handed};
  ResultSet theirs = chars.Read(IdOf(receiver), {column::kGoods});
  if (theirs.Eof()) return {"%1对%2的赠送失败。"};
  std::string their_list = theirs.Text(column::kGoods);
  // Leaves space for the entry about to be appended. With a limit of 250, a list of 246 bytes
  // still takes one more item and a list of 247 does not.
  if (static_cast<int64_t>(their_list.size()) >= int64_t{game.settings.WP_Max_Length} - kGoodsListReserve) {
    return {"%1想给%2赠送物品，但%2身上的物品太多了，无法再拿了"};
  }
  // The item is looked up before anything is written, so an ID unknown to W stops the gift with
  // both lists untouched.
  ResultSet w = game.Db().Query("select C2 from W where ID=? LIMIT 1", {goods});
  if (w.Eof()) return {"%1对%2的赠送失败。"};
  // Both lists change together; an error between the two writes would otherwise take the item from
  // the giver without handing it over.
  DbTransaction tx(game.Db());
  chars.Set(IdOf(giver), column::kGoods, left);
  chars.Set(IdOf(receiver), column::kGoods, AppendListItem(their_list, id));
  tx.Commit();
  // Runs after the commit, so it works from a list that has really been stored.
  KeepEquipmentCarried(game, giver, left);
  return {"%1把" + ScriptText(w.Text("C2")) + "(ID" + id + ")赠送给了%2。"};
}

}  // namespace

SocialOutcome GiveGift(Room& room, Game& game, int giver_slot, int receiver_slot, int amount, const std::string& kind) {
  Visitor& giver = room.Slot(giver_slot);
  const Visitor& receiver = room.Slot(receiver_slot);
  return Guarded(game, "赠送", giver, kGiftFailure, [&] {
    const Resource* r = ResourceOf(kind);
    // The minimum applies to resources alone: 3 beans become 10, while goods ID 3 must stay 3 or
    // another item would be given.
    return r ? GiveResource(game, giver, receiver, std::max(amount, kLeastGift), *r)
             : GiveGoods(game, giver, receiver, amount);
  });
}

// ---------------------------------------------------------------------------------------
// Titles

SocialOutcome AppointTitle(Room& room, Game& game, int leader_slot, int member_slot, const std::string& title) {
  const Visitor& leader = room.Slot(leader_slot);
  Visitor& member = room.Slot(member_slot);
  // Sect and identity are taken from the visitors in the room, not read from the database. In both
  // replies the member is the one speaking, hence %2 before %1.
  if (leader.Sect != member.Sect) return {"%2对%1说：我不是你门派的人，不要在我面前指手划脚的。"};
  if (!IsLeaderIdentity(game.definitions, leader.Identity)) return {"%2对%1说：你不是掌门哩"};
  return Guarded(game, "册封", leader, kTitleFailure, [&]() -> SocialOutcome {
    // Stored first, so that an error here leaves the member's title in the room as it was.
    Characters(game.Db()).Set(IdOf(member), column::kIdentity, title);
    member.Identity = title;  // at once, not only at the next entry
    return {"%1册封%2为" + ScriptText(leader.Sect) + "的" + ScriptText(title)};
  });
}

// ---------------------------------------------------------------------------------------
// Handing out money

namespace {

// Who gets a share: the kind's test of a visitor against the giver (name: as stored).
struct ShareGroup {
  const char* word;  // nullptr: everybody
  bool (*gets)(const Visitor& v, const Visitor& giver, const std::string& name);
};

// The first two words select the same people. The row without a word must come last, and it also
// decides that the money is paid as silver.
const ShareGroup kShareGroups[] = {
    {"同门", [](const Visitor& v, const Visitor& g, const std::string&) { return v.Sect == g.Sect; }},
    {"本派门人", [](const Visitor& v, const Visitor& g, const std::string&) { return v.Sect == g.Sect; }},
    {"弟子", [](const Visitor& v, const Visitor&, const std::string& name) { return v.Master == name; }},
    {"会员", [](const Visitor& v, const Visitor&, const std::string&) { return v.IsMember; }},
    {nullptr, [](const Visitor&, const Visitor&, const std::string&) { return true; }},
};

const ShareGroup& ShareGroupOf(const std::string& word) {
  for (const ShareGroup& g : kShareGroups) {
    if (!g.word || word == g.word) return g;
  }
  return kShareGroups[std::size(kShareGroups) - 1];
}

// "?,?,?" for n values.
std::string Placeholders(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += i ? ",?" : "?";
  return text;
}

SocialOutcome HandOut(Room& room, Game& game, const Visitor& giver, int64_t amount, const ShareGroup& group,
                      const std::string& kind) {
  Database& db = game.Db();
  SessionCheck session = CheckVisitorSession(game, IdOf(giver), giver.Token, "C3,N8");
  if (!session.Valid()) return Refused("你未登录。");
  const ResultSet& me = session.row;
  if (me.Int64(column::kDeposit) < int64_t{room.InUseBound()} * amount) return Refused("你的存款不够。");
  // Everybody gets silver in hand; the groups get it on deposit.
  const char* paid = group.word ? column::kDeposit : column::kSilver;
  std::string name = me.Text(column::kName);
  std::vector<DbParam> ids;
  for (int i = 0; i < room.InUseBound(); ++i) {
    const Visitor& v = room.Slot(i);
    // Guests and the robber have no character of their own to pay.
    if (!v.Free() && IdOf(v) > 0 && !v.IsRobber && group.gets(v, giver, name)) ids.emplace_back(IdOf(v));
  }
  int64_t count = 0;
  if (!ids.empty()) {
    std::string in = " where ID in (" + Placeholders(ids.size()) + ")";
    ResultSet rows = db.Query(std::string("select ") + paid + " from Y" + in, ids);
    for (; !rows.Eof(); rows.Next(), ++count) {
      if (!FitsColumn(rows.Int64(size_t{0}) + amount)) return Refused(kTooMuchText);
    }
    DbTransaction tx(db);
    Characters chars(db);
    if (!chars.Debit(IdOf(giver), column::kDeposit, amount * count)) return Refused("你的存款不够。");
    if (chars.ChangeWhere("ID in (" + Placeholders(ids.size()) + ")", ids).Add(paid, amount).Run() != count) {
      return Refused(kTooMuchText);
    }
    tx.Commit();
  }
  std::string shown = group.word ? ScriptText(kind) : "人";
  return {"<B>%1给在线的所有" + shown + "每人发了" + std::to_string(amount) + "两，共花了" +
          std::to_string(amount * count) + "两存款</B>"};
}

}  // namespace

SocialOutcome HandOutMoney(Room& room, Game& game, int giver_slot, int amount, const std::string& kind) {
  const Visitor& giver = room.Slot(giver_slot);
  // Held in 64 bits so that the products with the number of people are computed in 64 bits too.
  int64_t share = std::clamp(amount, kLeastHandOut, kMostHandOut);
  return Guarded(game, "发钱", giver, kHandOutFailure,
                 [&] { return HandOut(room, game, giver, share, ShareGroupOf(kind), kind); });
}

// ---------------------------------------------------------------------------------------
// Protection

SocialOutcome BuyProtection(Room& room, Game& game, int slot) {
  Visitor& v = room.Slot(slot);
  int64_t fee = room.Config().Protect;
  if (fee <= 0) return {"本站该功能未开放。"};
  return Guarded(game, "保护", v, kProtectFailure, [&]() -> SocialOutcome {
    Characters chars(game.Db());
    SessionCheck session = CheckVisitorSession(game, IdOf(v), v.Token, "N6,T");
    if (!session.Valid()) return {"你是否未登录？"};
    const ResultSet& row = session.row;
    std::string short_of = "你的银两不够交保护费（" + std::to_string(fee) + "两）。";
    if (row.Int64(column::kSilver) < fee || !chars.Debit(IdOf(v), column::kSilver, fee)) return {short_of};
    v.Protected = true;
    return {"你现在起不会再被攻击、点穴和偷钱了。"};
  });
}

// ---------------------------------------------------------------------------------------
// The commands

std::string GiftCommand(const CommandLine& l) {
  std::optional<int> rs = FindPartner(l);
  if (!rs) return RefuseLine(l, "%2不在线，无法赠送物品给他。");
  // Holds an amount or a goods ID depending on the kind, so both must parse as a number.
  std::optional<int> amount = ParseInt32(l.c);
  if (!amount) return RefuseLine(l, kGiftFormat);
  Announce(l, *rs, Audience::kRoom, "Blue", "赠送", GiveGift(l.room, l.game, l.slot, *rs, *amount, l.b));
  return "";
}

std::string AppointCommand(const CommandLine& l) {
  const Settings& s = l.game.settings;
  // AppointTitle lets holders of such an identity appoint others, so granting one would pass that
  // power on.
  if (IsLeaderIdentity(l.game.definitions, l.b)) return RefuseLine(l, ScriptText(l.b) + "是保留身份，不能用来册封");
  // The length is in bytes, so a Chinese character counts more than once: in UTF-8, four of them
  // make 12.
  if (static_cast<int64_t>(l.b.size()) > s.SF_Max_Length) {
    return RefuseLine(l, "身份长度不能大于" + std::to_string(s.SF_Max_Length));
  }
  // The speaker is allowed as a match so that naming himself gets its own refusal below, not the
  // one for somebody absent.
  std::optional<int> ms = FindPartner(l, true);
  if (!ms) return RefuseLine(l, "%2不在线，无法册封。");
  if (*ms == l.slot) return RefuseLine(l, "不能自己册封自己。");
  Announce(l, *ms, Audience::kRoom, "blue", "册封", AppointTitle(l.room, l.game, l.slot, *ms, l.b));
  return "";
}

std::string HandOutCommand(const CommandLine& l) {
  std::optional<int> amount = ParseInt32(l.c);
  if (!amount) return RefuseLine(l, kHandOutFormat);
  SocialOutcome out = HandOutMoney(l.room, l.game, l.slot, *amount, l.b);
  // A refusal is sent to the giver's slot alone, and the error flag picks its label.
  if (out.refused) {
    l.room.SendToSlot(FormatSay(l.game.GetClock(), "Red", out.error ? "错误" : "提示", ScriptText(l.Speaker().Name),
                                "", "", out.text),
                      l.slot);
    return "";
  }
  Announce(l, -1, Audience::kRoom, "blue", "发钱", out, "msg.gif");
  return "";
}

std::string ProtectCommand(const CommandLine& l) {
  const Visitor& v = l.Speaker();
  const RoomSettings& r = l.room.Config();
  // Membership is required only when both the site and the room ask for it.
  if (l.game.settings.Member && r.ProtectOnlyMember && !v.IsMember) return RefuseLine(l, kMembersOnly);
  // The wait must be complete: with 60 seconds set, 59 are refused and 60 pass.
  if (l.IdleSeconds() < r.ProtectTime) {
    return RefuseLine(l, "需要泡点" + std::to_string(r.ProtectTime) + "秒后才可以使用保护功能");
  }
  SocialOutcome out = BuyProtection(l.room, l.game, l.slot);
  // Success and failure alike go to the buyer alone, which is why the texts of BuyProtection
  // address him directly.
  l.room.SendToSlot(FormatSay(l.game.GetClock(), "blue", "提示", ScriptText(v.Name), "", "", out.text), l.slot);
  return "";
}

}  // namespace jade
