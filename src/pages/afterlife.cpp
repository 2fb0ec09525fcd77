#include "pages/afterlife.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/definitions.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "pages/sects.h"
#include "pages/status.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

// Charged for naming an heir, and for each claim that gets as far as payment, whether the claimant
// is entitled or not.
constexpr int64_t kInheritanceFee = 100;
// The answer of EraseMarkPage spells out this 10 in its text, so the two must change together.
constexpr int64_t kFakeReputeLoss = 10;
// With kMaxRestHours this bounds one rest at 60 * 24 + 23 = 1463 hours, which in turn bounds the
// price and life computed from it.
constexpr int64_t kMaxRestDays = 60;
constexpr int64_t kMaxRestHours = 23;

}  // namespace

// ---------------------------------------------------------------------------------------
// Revival

PageAnswer RevivePage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  int64_t price = std::max(0, g.settings.ReLife);
  const char* broke = "因你的资金不足，无法实施复活操作。";
  if (session.row.Int64(column::kSilver) < price) return Message(g, "L", "复活", broke);
  // Paid first: the fee stays paid when the target does not qualify.
  if (!Characters(g.Db()).Debit(session.id, column::kSilver, price)) return Message(g, "L", "复活", broke);
  auto target = ParseInt32(FormText(call, "ID"));
  auto dead = target ? g.Db().Query("select C1,C3,C11 from Y where ID=? LIMIT 1", {*target}) : ResultSet();
  // An account that was ended (killed by its owner, beheaded, inherited) stays ended.
  bool revivable = !dead.Eof() && (dead.Text("C11") == state::kDead || dead.Text("C11") == state::kBeaten) &&
                   !IsAccountEndMarker(dead.Text("C1"));
  if (!revivable) return Message(g, "L", "复活", "该帐号未死亡。复活失败");
  Characters(g.Db())
      .Change(*target)
      .Set(column::kLife, 0)
      .Set(column::kState, state::kNormal)
      .Where("(C11=? or C11=?)", {state::kDead, state::kBeaten})
      .Run();
  return Message(g, "J", "复活", "经过你的抢救，" + HtmlText(dead.Text("C3")) + "终于有了一点心跳和一丝呼吸。");
}

// ---------------------------------------------------------------------------------------
// Heirs and inheritance

namespace {

PageAnswer NameHeir(Game& g, const SessionCheck& session, const std::string& name) {
  // Fee and heir go into one update: neither is stored without the other, and anything but one
  // changed row is reported as lack of silver.
  if (Characters(g.Db()).Change(session.id).Take(column::kSilver, kInheritanceFee).Set(column::kHeir, name).Run() != 1) {
    return Refuse(g, "你没有钱办理继承手续。");
  }
  return Message(g, "J", "提示", "你成功地设" + HtmlText(name) + "为自己的继承人。");
}

// Here the caller is the heir and name is the deceased. All refusals that depend on the amounts
// come before the first write.
PageAnswer Inherit(Game& g, const SessionCheck& session, const std::string& name) {
  const ResultSet& y = session.row;
  std::string heir = y.Text(column::kName);
  // Only the dead state counts here, not the beaten one that RevivePage also accepts. A living
  // character therefore yields no row and is answered as nonexistent.
  auto dead = g.Db().Query("select ID,C8,C9,C14,N6,N8 from Y where C3=? and C11=? LIMIT 1", {name, state::kDead});
  // A failed attempt costs the fee; a successful one pays the estate, silver and deposit
  // alike, into the heir's silver.
  bool entitled = !dead.Eof() && dead.Text("C14") == heir;
  // The signed net effect on the heir's silver. With 500 in N6 and 2000 in N8 an entitled heir
  // gets 2400; anyone else gets -100.
  int64_t credit = -kInheritanceFee;
  if (entitled) credit += dead.Int64("N6") + dead.Int64("N8");
  int64_t silver = y.Int64(column::kSilver) + credit;
  // InheritPage has already required more than the fee, so only a negative estate leads here: 150
  // silver and an estate of -300 give 150 - 400 = -250.
  if (silver < 0) return Refuse(g, "你的银两不够。");  // an estate in debt
  if (!FitsColumn(silver)) return Refuse(g, kTooMuchText);
  Characters chars(g.Db());
  // The sign picks the operation, so both Take and Add receive a non-negative amount. True means
  // exactly one row changed.
  auto pay = [&] {  // the fee, or the estate less the fee
    CharacterChange change = chars.Change(session.id);
    return (credit < 0 ? change.Take(column::kSilver, -credit) : change.Add(column::kSilver, credit)).Run() == 1;
  };
  if (!entitled) {
    if (!pay()) return Refuse(g, "你的银两不够。");
    return Refuse(g, dead.Eof() ? "你想要继承的人不存在。" : "你不能继承" + HtmlText(name) + "的遗产。");
  }
  std::string sect = dead.Text("C8"), title = dead.Text("C9");
  DbTransaction tx(g.Db());  // the estate, the standing and the fee move together
  // Only a leader's standing passes on: the heir takes over sect and title, and the sect's row in
  // P gets the heir's name. Other titles lapse with the deceased.
  if (IsLeaderIdentity(g.definitions, title)) {
    chars.Change(session.id).Set(column::kSect, sect).Set(column::kIdentity, title).Run();
    g.Db().Execute("update P set C2=? where C1=?", {heir, sect});
  }
  // Emptying silver and deposit keeps the same estate from being paid out twice. The amounts were
  // already read into credit, so clearing them before the payment loses nothing.
  chars.Change(dead.Int("ID"))
      .Set(column::kPassword, "继承")
      .Set(column::kToken, "已被继承")
      .Set(column::kSect, kNone)
      .Set(column::kIdentity, kNone)
      .Set(column::kSilver, 0)
      .Set(column::kDeposit, 0)
      .Run();
  // This return comes before Commit, so the changes to both characters and to P are not committed
  // without the payment.
  if (!pay()) return Refuse(g, kTooMuchText);
  tx.Commit();
  // Announced after the commit, so the rooms hear only of an inheritance that has been stored.
  AnnounceToRooms(g, "继承", heir, "%2继承了" + ScriptText(name) + "的所有财产及地位。");
  return Message(g, "J", "提示", "你成功继承了" + HtmlText(name) + "的所有财产及地位。");
}

}  // namespace

PageAnswer InheritPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  if (session.row.Int64(column::kSilver) <= kInheritanceFee) return Refuse(g, "你没有钱办理继承手续。");
  std::string name = FormText(call, "Name");
  if (FormText(call, "Act") != "1") return NameHeir(g, session, name);
  return Inherit(g, session, name);
}

// ---------------------------------------------------------------------------------------
// Erasing a mark from the record

namespace {

// The marks that can be erased, by the form's C: the column and the marks it may hold.
struct ErasableMark {
  const char* choice;
  const char* column;
  // A null fills the unused slot when a column has a single mark.
  const char* marks[2];
  const char* clean;  // what the record shows instead
};

const ErasableMark kErasableMarks[] = {
    {"5", column::kSpouse, {"(离婚)", nullptr}, "未婚"},
    {"6", column::kMaster, {"(叛师)", "(开除)"}, "无师"},
    {"9", column::kIdentity, {"(离派)", "(开除)"}, "无派"},
};

bool HoldsMark(const ErasableMark& mark, const std::string& value) {
  // The null test must come first, because comparing a std::string with a null pointer is
  // undefined. The whole value has to equal the mark.
  return std::any_of(std::begin(mark.marks), std::end(mark.marks), [&](const char* m) { return m && value == m; });
}

}  // namespace

PageAnswer EraseMarkPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  const ResultSet& y = session.row;
  if (!MayUseMemberServices(g.settings, y)) return Refuse(g, "该功能只有会员才可以使用！");
  if (y.Int64(column::kSilver) < g.settings.Fake) return Refuse(g, "你的银两不够！");
  std::string choice = FormText(call, "C");
  const ErasableMark* mark = nullptr;
  for (const auto& m : kErasableMarks) {
    if (choice == m.choice && HoldsMark(m, y.Text(m.column))) mark = &m;
  }
  if (!mark) return Refuse(g, "操作失败，请检查状态！");
  bool done = Characters(g.Db())
                  .Change(session.id)
                  .Set(mark->column, kNone)
                  .Take(column::kSilver, std::max(g.settings.Fake, 0))
                  .Add(column::kRepute, -kFakeReputeLoss)
                  .Run() == 1;
  if (!done) return Refuse(g, kTooMuchText);
  return Message(g, "J", "提示",
                 "你把“" + HtmlText(y.Text(mark->column)) + "”改成了“" + mark->clean + "”，声望下降10点。");
}

// ---------------------------------------------------------------------------------------
// Information on another character

PageAnswer InformationPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  const ResultSet& y = session.row;
  if (!MayUseMemberServices(g.settings, y)) return Refuse(g, "该功能只有会员才可以使用！");
  int64_t price = std::max(0, g.settings.Witting);
  if (y.Int64(column::kSilver) < price) return Refuse(g, "你的银两不够！");
  // Paid first: the fee stays paid when nobody has that name.
  if (!Characters(g.Db()).Debit(session.id, column::kSilver, price)) return Refuse(g, "你的银两不够！");
  std::string name = FormText(call, "Name");
  auto other = g.Db().Query("select * from Y where C3=? LIMIT 1", {name});
  if (other.Eof()) return Message(g, "J", "提示", "查无" + HtmlText(name) + "此人");
  std::string page = g.definitions.PageHeader + "<p align=center>" + HtmlText(name) + " 的情报</p>";
  AppendStatusRows(g, other, 6, page);
  page += TablePiece(g, TableLine::kBodyRow) + "<td>肉干:" + other.Text("N10") + "<td>杀人数:" + other.Text("N17") +
          "<td>杀NPC:" + other.Text("N18") + "<td>会员:" + (other.Text("T") == "0" ? "否" : "是");
  return page + "</table>" + g.definitions.PageFooter;
}

// ---------------------------------------------------------------------------------------
// Rest

namespace {

enum class RestPlace { kInn = 0, kBridge = 1, kExperiment = 2 };

struct Rest {
  RestPlace place;
  int64_t days, hours;
  // 2 days and 5 hours make 53.
  int64_t TotalHours() const { return days * 24 + hours; }
};

// The reason written for a rest and the start of its answer.
struct RestPlan {
  const char* reason;
  const char* text;  // followed by "请在D天T小时后使用该帐号！"
};

RestPlan PlanOf(RestPlace place) {
  switch (place) {
    case RestPlace::kInn:
      return {"在客栈休息中", "你已经成功的到客栈休息了，"};
    case RestPlace::kBridge:
      return {"在桥底休息中", "你已经成功地在桥底下找到地方休息了，"};
    // Covers kExperiment, so a place added to the enum needs its own case or it gets the
    // experiment's texts.
    default:
      return {"在人体实验中", "你到人体实验中心做实验品了，"};
  }
}

}  // namespace

PageAnswer RestPage(PageCall& call) {
  Game& g = call.game;
  const Settings& s = g.settings;
  if (s.Serai < 1) return Refuse(g, "客栈暂时关闭！");
  const SessionCheck& session = call.session;
  if (!session.Valid()) return session.Refusal(s);
  const ResultSet& y = session.row;
  int choice = FormInt(call, "C");
  Rest rest{choice == 0 ? RestPlace::kInn : choice == 1 ? RestPlace::kBridge : RestPlace::kExperiment,
            std::clamp<int64_t>(FormInt(call, "D"), 0, kMaxRestDays),
            std::clamp<int64_t>(FormInt(call, "T"), 0, kMaxRestHours)};
  int64_t hours = rest.TotalHours(), price = 0, life = 0;
  if (rest.place == RestPlace::kInn) {
    price = life = hours * s.Serai;
  } else if (rest.place == RestPlace::kExperiment) {
    life = (g.GetRandom().Below(100) - 40) * hours;
  }
  if (y.Int64(column::kSilver) < price) return Refuse(g, "你的银两不够。");
  double days = static_cast<double>(hours) / 24.0;
  RestPlan plan = PlanOf(rest.place);
  CharacterChange change = Characters(g.Db()).Change(session.id);
  change.Set(column::kToken, plan.reason)
      .Set(column::kState, state::kAsleep)
      .Add(column::kLife, life)
      .Take(column::kSilver, price)
      .Set(column::kRoomPort, 0)
      .SetSql("D2=(" + DateSql(s) + ")+?", {days});
  if (rest.place == RestPlace::kInn) change.SetSql("D3=D3+?", {days});  // membership runs on at the inn
  if (change.Run() != 1) return Refuse(g, kTooMuchText);
  return Message(g, "J", "成功", std::string(plan.text) + "请在" + std::to_string(rest.days) + "天" +
                                     std::to_string(rest.hours) + "小时后使用该帐号！");
}

}  // namespace jade
