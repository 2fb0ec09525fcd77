#include "actions/arts.h"

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

// Arts below this number are the common ones the school teaches to anyone.
constexpr int kFirstOwnArt = 21;
// The school's fee, and what studying a manual costs in inner force and life.
constexpr long long kSchoolFee = 1000;
constexpr long long kManualInnerForce = 2000;
constexpr long long kManualLife = 1000;
// Improving an art charges 1000 beans (the page asks for 999 as it always did).
constexpr long long kImproveBeans = 1000;
// The number of a created art when there is none yet.
constexpr long long kFirstCreatedArt = 100;

// An art or goods id from the request: a whole 32-bit number, else none.
std::optional<int> RequestedId(const PageCall& call) { return ParseInt32(GetFormValue(call.request.Form(), "ID")); }

// A value that a 32-bit column must hold; one that would wrap is refused by the caller.
bool AllFit(std::initializer_list<long long> values) {
  for (long long v : values) {
    if (!FitsColumn(v)) return false;
  }
  return true;
}

// The arts of an id list, each once, by number.
ResultSet ArtsOfList(Game& g, const std::string& list) {
  return RowsOfIdList(g, "select ID,C2,C3,C4,N1,N3,N4 from F", list);
}

void Announce(Game& g, const std::string& name, const std::string& text) {
  g.BroadcastToRooms(Outcome{.text = text, .kind = "武功", .target = name, .extra = "msg.gif"});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The arts a character knows, discarding them

PageAnswer MyArtsPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string page = "<p>我 的 武 功</p>" + ListOpening(g, "<td>ID号<td>武功名<td>创始人<td>说明<td>攻击力/<br>内力基数<td>所需<br>修行<td>操作</tr>");
  for (ResultSet f = ArtsOfList(g, session.row.Text(column::kArts)); !f.Eof(); f.Next()) {
    std::string id = f.Text("ID");
    page += TablePiece(g, TableLine::kBodyRow) + Cell(id) + Cell(HtmlText(f.Text("C2"))) + Cell(HtmlText(f.Text("C3"))) +
            Cell(HtmlText(f.Text("C4"))) + Cell(f.Text("N1")) + Cell(f.Text("N4")) + "<td><a href=FeiQi.xsl?ID=" + id +
            ">废弃</a>";
    if (f.Int64("N3") == session.id) page += " <a href=GaiJin.xsl?ID=" + id + ">改进</a>";
  }
  return page + "</table>";
}

PageAnswer DiscardArtPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string list = session.row.Text(column::kArts);
  // Not a number counts as 0, which is never an entry: the list stays as it is.
  if (RemoveListItem(list, std::to_string(RequestedId(call).value_or(0)))) {
    Characters(g.Db()).Set(session.id, column::kArts, list);
  }
  return Message(g, "J", "提示", "你成功地废弃了一个武功。");
}

PageAnswer DiscardAllArtsPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  Characters(g.Db()).Set(session.id, column::kArts, kEmptyIdList);
  Announce(g, session.row.Text(column::kName), "%2将自己的武功全部废了。");
  return Message(g, "J", "提示", "你成功地将自己的全部武功废除了");
}

// ---------------------------------------------------------------------------------------
// The school and learning

PageAnswer SchoolPage(PageCall& call) {
  Game& g = call.game;
  std::string cookie_id = Cookie(call, "ID");
  if (cookie_id.empty()) return kNotLoggedInScript;
  auto id = ParseInt32(cookie_id);
  if (!id) throw std::invalid_argument("the ID cookie is not a whole number");
  auto f = g.Db().Query("select ID,C2,C4,N1,N2,N4 from F where ID<? or N3=? order by ID", {kFirstOwnArt, *id});
  std::string count = std::to_string(f.RowCount());
  ListPage shown = PageOfList(f.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = "<p>[江湖武馆] 共有" + count + "种普通武功可学</p>" +
                     ListOpening(g, "<td>武功<BR>编号<td>武功名<td>说明<td>攻击力/<BR>内力基数<td>保底<br>攻击力<td>所需<BR>修行<td>操作");
  f.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !f.Eof(); ++n, f.Next()) {
    std::string art = f.Text("ID");
    page += TablePiece(g, TableLine::kBodyRow) + Cell(art) + Cell(HtmlText(f.Text("C2"))) + Cell(HtmlText(f.Text("C4"))) +
            Cell(f.Text("N1")) + Cell(f.Text("N2")) + Cell(f.Text("N4")) + "<td><a href=XiuLian.xsl?ID=" + art + ">修习</a>";
  }
  return page + "</table>\r\n" + BuildPager("?", shown.page, shown.last, count + "条记录");
}

namespace {

// Checks that the manual is carried, then charges inner force and life and adds the art in one
// change. RemoveListItem serves here as the test for carrying, and the shortened copy is dropped.
PageAnswer StudyManual(Game& g, const SessionCheck& session, std::optional<int> manual) {
  const ResultSet& y = session.row;
  std::string carried = y.Text(column::kGoods);
  if (!manual || !RemoveListItem(carried, std::to_string(*manual))) return Refuse(g, "你没有这本秘籍吧？");
  // Carried goods of another kind are turned away. The manual's own number is what goes into the
  // art list, so goods 35 teach art 35, and the rows of W and F have to agree on it.
  if (g.Db().Query("select C2 from W where ID=? and C1=? LIMIT 1", {*manual, "秘籍"}).Eof()) {
    return Refuse(g, "江湖上没有这种秘籍。");
  }
  // No lower limit: inner force and life may go below zero. The manual stays carried.
  bool learned = Characters(g.Db())
                     .Change(session.id)
                     .Add(column::kInnerForce, -kManualInnerForce)
                     .Add(column::kLife, -kManualLife)
                     .Set(column::kArts, AppendListItem(y.Text(column::kArts), std::to_string(*manual)))
                     .Run() == 1;
  if (!learned) return Refuse(g, kTooMuchText);
  return Message(g, "J", "提示", "你修炼秘籍的武功成功，但也花了不少的内力生命。");
}

PageAnswer LearnAtSchool(Game& g, const SessionCheck& session, std::optional<int> art) {
  const ResultSet& y = session.row;
  if (y.Int64(column::kSilver) < kSchoolFee) return Refuse(g, "到武馆学习武功要花1000两银子");
  // Only an art the school has: a common one, or the character's own.
  if (!art || g.Db().Query("select ID from F where ID=? and (ID<? or N3=?) LIMIT 1", {*art, kFirstOwnArt, session.id}).Eof()) {
    return Refuse(g, "你所要学习的武功武馆的教头不会。");
  }
  std::string list = AppendListItem(y.Text(column::kArts), std::to_string(*art));
  // Art 20 is paid for, art 21 is free. The query above lets a number from 21 on through only if
  // this character founded the art.
  if (*art >= kFirstOwnArt) {  // one's own art costs nothing
    Characters(g.Db()).Set(session.id, column::kArts, list);
    return Message(g, "J", "提示", "你修习自创的武功成功。");
  }
  if (Characters(g.Db()).Change(session.id).Take(column::kSilver, kSchoolFee).Set(column::kArts, list).Run() != 1) {
    return Refuse(g, "到武馆学习武功要花1000两银子");
  }
  return Message(g, "J", "提示", "你修习所选武功成功。");
}

}  // namespace

PageAnswer LearnArtPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  auto id = RequestedId(call);
  std::string id_text = id ? std::to_string(*id) : GetFormValue(call.request.Form(), "ID");
  long long length = static_cast<long long>(session.row.Text(column::kArts).size() + id_text.size());
  if (length >= g.settings.WG_Max_Length) return Refuse(g, "每个人的资质有限，你已经不能再学习新武功了。");
  if (GetFormValue(call.request.Form(), "Lx") == "M") return StudyManual(g, session, id);
  return LearnAtSchool(g, session, id);
}

// ---------------------------------------------------------------------------------------
// Improving and creating arts

PageAnswer ImproveArtPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  if (session.row.Int64(column::kBeans) < kImproveBeans) return Refuse(g, "改进武功需要使用999个神豆。");
  auto art = RequestedId(call);
  if (!art) throw std::invalid_argument("the art id is not a whole number");
  long long base = g.settings.WG_Base;
  auto f = g.Db().Query("select N1,N4 from F where ID=? and N3=? LIMIT 1", {*art, session.id});
  long long power = f.Eof() ? 0 : f.Int64("N1") + 2 * base, need = f.Eof() ? 0 : f.Int64("N4") + 3 * base;
  if (!AllFit({power, need})) return Refuse(g, kTooMuchText);
  DbTransaction tx(g.Db());  // the beans are charged even when the art is not one's own
  if (!f.Eof()) g.Db().Execute("update F set N1=?,N4=? where ID=? and N3=?", {power, need, *art, session.id});
  if (!Characters(g.Db()).Debit(session.id, column::kBeans, kImproveBeans)) return Refuse(g, "改进武功需要使用999个神豆。");
  tx.Commit();
  return Message(g, "J", "提示", "你成功地改进了一个武功。");
}

namespace {

// What a created art is: it grows stronger and more demanding with its number.
struct NewArt {
  long long number, power, minimum, need;
};

// Number 100 with a base of 5 gives power 1000, minimum 1000 and need 1500. The fields are wider
// than the columns so that AllFit can judge the results before they are stored.
NewArt NewArtOf(long long number, long long base) { return {number, 2 * number * base, 10 * number, 3 * number * base}; }

// Max over an empty table still returns a row, with NULL in it, so the empty text is what tells
// that there is no art yet. A highest ID of 137 gives 138. The number scales the new art; the ID
// that goes into the founder's list is read back after the insert.
long long NextArtNumber(Game& g) {
  auto top = g.Db().Query("select Max(ID) as M from F");
  if (top.Eof() || top.Text("M").empty()) return kFirstCreatedArt;
  return top.Int64("M") + 1;
}

// The checks of steps after the login, in order; "" when the character may create.
std::string CreateRefusal(Game& g, const ResultSet& y, const NewArt& art, const std::string& name) {
  const Settings& s = g.settings;
  if (y.Int64(column::kBeans) < s.CreateWG) return "自创武功需要使用神豆" + std::to_string(s.CreateWG) + "个";
  if (static_cast<long long>(y.Text(column::kArts).size()) >= static_cast<long long>(s.WG_Max_Length) - 3) {
    return "你现在所学太杂，请先废去一两种武功。";
  }
  // For number 100 and a base of 5 the left side is 305, so 306 is the lowest level that may
  // create.
  if (3 * art.number + s.WG_Base >= y.Int64(column::kLevel)) return "你的修行还不够，不能自创新武功";
  // Names have to be unique, because WriteNewArt finds the inserted row again by its name.
  if (!g.Db().Query("select ID from F where C2=? LIMIT 1", {name}).Eof()) return "该武功已经存在！";
  if (!AllFit({art.number, art.power, art.minimum, art.need})) return kTooMuchText;
  return "";
}

// Writes the art and charges its founder, all or nothing; the new art's ID, or 0.
int WriteNewArt(Game& g, int founder, const ResultSet& y, const NewArt& art, const std::string& name,
                const std::string& description) {
  // Both returns of 0 leave before Commit, so neither an unpaid art nor a charge without an art
  // remains.
  DbTransaction tx(g.Db());
  g.Db().Execute("insert into F(C2,C3,C4,N1,N2,N3,N4,D1) values(?,?,?,?,?,?,?," + DateSql(g.settings) + ")",
                 {name, y.Text(column::kName), description, art.power, art.minimum, founder, art.need});
  auto f = g.Db().Query("select ID from F where C2=? LIMIT 1", {name});
  if (f.Eof()) return 0;
  int id = f.Int("ID");
  std::string list = AppendListItem(y.Text(column::kArts), std::to_string(id));
  if (!Characters(g.Db()).Debit(founder, column::kBeans, g.settings.CreateWG)) return 0;
  Characters(g.Db()).Set(founder, column::kArts, list);
  tx.Commit();
  return id;
}

}  // namespace

PageAnswer CreateArtPage(PageCall& call) {
  Game& g = call.game;
  if (g.settings.CreateWG < 1) return Refuse(g, "该站目前不允许自创武功");
  if (call.session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
  if (auto refusal = FounderRefusal(call, "只有会员才可以自创武功！")) return *refusal;
  int id = call.session.id;
  const ResultSet& y = call.session.row;
  std::string name = FormText(call, "Name");
  std::string description = FormText(call, "Read");
  std::string too_long = TooLongText({{"武功名称", name, kNameTextBytes}, {"武功说明", description, kDescriptionTextBytes}});
  if (!too_long.empty()) return Refuse(g, too_long);
  NewArt art = NewArtOf(NextArtNumber(g), g.settings.WG_Base);
  std::string refusal = CreateRefusal(g, y, art, name);
  if (!refusal.empty()) return Refuse(g, refusal);
  if (description.empty()) description = kNone;
  if (WriteNewArt(g, id, y, art, name, description) == 0) return Message(g, "L", "错误", "调用自创武功程序时出错！");
  Announce(g, y.Text(column::kName), "%2创造了一门新武功“" + ScriptText(name) + "”。");
  return Message(g, "J", "恭喜", "你成功地创造了一门武功！");
}

// ---------------------------------------------------------------------------------------
// Duel moves

PageAnswer DuelMovesPage(PageCall& call) {
  Game& g = call.game;
  auto z = g.Db().Query("select ID,C1,C2,C3,N1,N2 from Z order by ID");
  std::string page = "<p>比武招式</p>\r\n" + ListOpening(g, "<td>ID<td>招式名<td>类型<td>位置<td>耗费体力<td>攻击力<BR>化解力</tr>");
  for (; !z.Eof(); z.Next()) {
    page += TablePiece(g, TableLine::kBodyRow) + Cell(z.Text("ID")) + Cell(HtmlText(z.Text("C1"))) +
            Cell(HtmlText(z.Text("C2"))) + Cell(HtmlText(z.Text("C3"))) + Cell(z.Text("N1")) + Cell(z.Text("N2"));
  }
  return page + "</table>\r\n";
}

}  // namespace jade
