// The operators' view of the game tables: a paged list and a one-record editor each for
// characters (Y), goods (W), martial arts (F), duel moves (Z) and animals (B), as fixed
// tables of what differs between them. The editors write nothing: each changed input calls
// M() of makesql.js (a file of ADMDir), which composes the statement that the operator then
// posts to SQLCMD.xsl with the editor's form (carrying the session's form token). A date
// column (D1 ..) holds a day number and is shown as a date; makesql.js sends what the
// operator types there as a date literal. The game-data editors also open empty, for a new
// record (New=1), and offer to delete theirs.
#include <algorithm>
#include <functional>
#include <memory>
#include <span>

#include "admin/table_editors.h"
#include "admin/audit.h"
#include "admin/character_tools.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/clock.h"

namespace jade {

std::string AdminPager(const PagerLink& link, int page, int pages, size_t count) {
  std::string out = page == 1 ? "第一页　上一页　" : link(1, "第一页") + link(page - 1, "上一页");
  out += page < pages ? link(page + 1, "下一页") + link(pages, "最后一页") : "下一页　最后一页　";
  return out + "第" + std::to_string(page) + "页/共" + std::to_string(pages) + "页 " + std::to_string(count) + "条记录";
}

PagerLink QueryLink(const std::string& query_start) {
  return [query_start](int target, const char* label) {
    return "<A HREF=\"" + query_start + "page=" + std::to_string(target) + "\">" + label + "</A>　";
  };
}

namespace {

struct ListShape {
  const char* title;
  const char* from;    // "from W": the count and the rows
  const char* order;   // " ORDER BY ID DESC"
  const char* heading;  // the heading row after its opener
  std::span<const char* const> cells;
  const char* editor;  // the editor link, the ID follows
  const char* failure;
  const char* new_link = nullptr;  // an empty editor, for a new record; nullptr: none
};

// One label and input pair. Editor lays two pairs on a table row, so the position in the array
// decides which fields sit side by side.
struct EditorField {
  const char* column;  // nullptr: an empty pair cell
  const char* label;
};

struct EditorShape {
  const char* table;
  const char* title;
  std::span<const EditorField> fields;
  int default_id;
  const char* not_found;
  const char* failure;
  bool new_and_delete;  // opens empty for a new record (New=1), offers to delete its own
};

// Kept secret even from operators: the password and the protection answer are hashes.
bool IsSecretColumn(const EditorShape& editor, std::string_view column) {
  // The table is part of the test because column names repeat between tables: C1 is secret in Y
  // but is an ordinary field of W. Comparing through string_view compares the text, not the
  // pointers.
  return editor.table == std::string_view("Y") && (column == "C1" || column == "C15");
}

constexpr const char* kGoodsCells[] = {"ID", "C1", "C2", "C4", "N1", "N2", "N3", "N4", "N5", "N6",
                                       "N7", "N8", "N9", "N10", "N11"};
constexpr const char* kArtCells[] = {"ID", "C2", "C3", "C4", "N1", "N2", "N3", "N4"};
constexpr const char* kMoveCells[] = {"ID", "C1", "C2", "C3", "N1", "N2"};
constexpr const char* kAnimalCells[] = {"ID", "C1", "N1", "N2", "N3", "N4"};
constexpr const char* kCharacterCells[] = {"ID", "C3", "C4", "C5", "C8", "C9", "N1",
                                           "N2", "N4", "N5", "N6", "N8", "C11", "C12", "D2"};

const ListShape kGoodsList{"江 湖 物 品 列 表", "from W", " ORDER BY ID DESC",
                          "<td>ID<td>类型<td>名称<td>职业<td>数量<td>价格<td>内力<br>/攻击<td>生命<br>/防御<td>药材"
                          "<td>矿石<td>玄冰<td>肉干<td>神豆<td>木材<td>技能<td>操作</tr>",
                          kGoodsCells, "/ShowWuPin.xsl?ID=", "调用显示物品程序时出错。", "/ShowWuPin.xsl?New=1"};
const ListShape kArtList{"江 湖 武 功 列 表", "from F", " ORDER BY ID DESC",
                        "<td>ID<td>武功<td>始创人<td>说明<td>攻击基数<td>攻击保底<td>始创人ID<td>使用修行<td>操作</tr>",
                        kArtCells, "/ShowWuGong.xsl?ID=", "调用显示武功程序时出错。", "/ShowWuGong.xsl?New=1"};
// Ordered by ID so that the pages of a list do not overlap.
const ListShape kMoveList{"江 湖 比 武 招 式 列 表", "from Z", " ORDER BY ID",
                         "<td>ID<td>招式名<td>类型<td>位置<td>耗费体力<td>杀伤率<td>操作</tr>", kMoveCells,
                         "/ShowZhaoShi.xsl?ID=", "调用显示武功程序时出错。", "/ShowZhaoShi.xsl?New=1"};
const ListShape kAnimalList{"江 湖 动 物 列 表", "from B", " ORDER BY ID",
                           "<td>ID<td>动物名<td>生命力<td>攻击力<td>防御力<td>肉干数<td>操作</tr>", kAnimalCells,
                           "/ShowBeast.xsl?ID=", "调用显示动物程序时出错。", "/ShowBeast.xsl?New=1"};
// No order of ours: the operator's condition may end with one.
const ListShape kCharacterList{"用 户 查 询 管 理", "from Y where ", "",
                              "<td>ID<td>姓名<td>性别<td>配偶<td>门派<td>身份<td>内力<td>生命<td>武功<td>经验<td>银两"
                              "<td>存款<td>状态<td>IP<td>登录<td>操作</tr>",
                              kCharacterCells, "/ShowUser.xsl?ID=", "调用用户查询程序时出错。"};

constexpr EditorField kGoodsFields[] = {
    {"ID", "ID号"},     {"C1", "类型"},  {"C2", "名称"},   {"C3", "说明"},         {"C4", "相关职业"},
    {"C5", "使用显示"}, {"N1", "数量"},  {"N2", "银两"},   {"N3", "内力/攻击/神志"}, {"N4", "生命/防御"},
    {"N5", "药材"},     {"N6", "矿石"},  {"N7", "玄冰"},   {"N8", "肉干"},         {"N9", "神豆"},
    {"N10", "木材"},    {"N11", "技能等级"}, {"N12", "客人数/声望"}};
// Eleven fields make an odd count, so Editor fills the last of the six rows with an empty pair.
constexpr EditorField kArtFields[] = {{"ID", "ID号"},       {"C1", "(保留)"},     {"C2", "名称"},   {"C3", "创始人名"},
                                      {"C4", "说明"},       {"C5", "(保留)"},     {"N1", "内力/基数"}, {"N2", "保底功击力"},
                                      {"N3", "创始人ID"},   {"N4", "所需修行"},   {"D1", "始创时间"}};
// C1 and C15 keep their places in the layout, but EditorInput leaves their boxes blank and
// read-only.
constexpr EditorField kCharacterFields[] = {
    {"ID", "ID号"},   {"C1", "密码"},    {"C3", "姓名"},     {"C4", "性别"},     {"C5", "配偶"},
    {"C6", "师父"},   {"C8", "门派"},    {"C9", "身份"},     {"C10", "武功"},    {"C20", "物品"},
    {"C11", "状态"},  {"C12", "ＩＰ"},   {"C13", "信箱"},    {"C15", "保护信息"}, {"C14", "继承人"},
    {"C16", "介绍人"}, {"C17", "职业"},  {"C18", "旧职业"},  {"N1", "内力"},     {"N2", "生命"},
    {"N3", "神豆"},   {"N4", "修行"},    {"N5", "经验"},     {"N6", "银两"},     {"N8", "存款"},
    {"N9", "技能"},   {"N10", "肉干"},   {"N12", "神志"},    {"N15", "杀气"},    {"N16", "声望"},
    {"N17", "杀人总数"}, {"N18", "杀NPC数"}, {"N19", "玄冰"}, {"N20", "矿石"},   {"N21", "药材"},
    {"N22", "木材"},  {"D1", "注册"},    {"D2", "登录"},     {"T", "会员"},      {"D3", "到期"}};
// The empty sixth pair completes the row of C4, so that N1 and N2 share the next one.
constexpr EditorField kMoveFields[] = {{"ID", "ID号"},     {"C1", "招式名称"}, {"C2", "类型"},
                                       {"C3", "攻防位置"}, {"C4", "成功说明"}, {nullptr, nullptr},
                                       {"N1", "消耗体力"}, {"N2", "杀伤力/化解力"}};
constexpr EditorField kAnimalFields[] = {{"ID", "ID号"},     {"C1", "动物名称"}, {"C2", "进入提示"},
                                         {"C3", "攻击提示"}, {"N1", "生命力"},   {"N2", "攻击力"},
                                         {"N3", "防御力"},   {"N4", "肉干数"}};

const EditorShape kGoodsEditor{"W", "江 湖 物 品 管 理", kGoodsFields, 1, "没有查到合法的物品记录",
                              "调用显示物品资料程序时出错。", true};
const EditorShape kArtEditor{"F", "江 湖 武 功 管 理", kArtFields, 1, "没有查到合法的武功记录",
                            "调用显示武功资料程序时出错。", true};
// Characters come from registration and stay (their rows are referred to everywhere): no
// new or deleted ones here.
const EditorShape kCharacterEditor{"Y", "江 湖 用 户 管 理", kCharacterFields, 0, "没有查到合法的用户记录",
                                  "调用显示用户资料程序时出错。", false};
const EditorShape kMoveEditor{"Z", "江 湖 比 武 招 式 管 理", kMoveFields, 1, "没有查到合法的招式记录",
                             "调用显示招式资料程序时出错。", true};
const EditorShape kAnimalEditor{"B", "江 湖 动 物 管 理", kAnimalFields, 1, "没有查到合法的招式记录",
                               "调用显示招式资料程序时出错。", true};

PageSite SiteOf(const AdminCall& call) { return {call.request.path, call.session.operator_id}; }

bool IsDayColumn(std::string_view column) {
  return column.size() > 1 && column[0] == 'D' && column.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// A column's value as the lists and editors show it: escaped, a day number as its date.
std::string ShownValue(const ResultSet& row, const char* column) {
  return IsDayColumn(column) ? DayNumberText(row.Double(column)) : HtmlText(row.Text(column));
}

// What a list shows of one page: the count of its records and the page's rows.
struct ListRows {
  size_t count = 0;
  ResultSet rows;
};

// condition: the operator's own SQL condition (the character list) or one of ours with its
// values, else "".
ListRows ReadList(Database& db, const ListShape& list, int page, const std::string& condition,
                  const std::vector<DbParam>& values = {}) {
  std::string from = list.from + condition;
  ListRows out;
  out.count = static_cast<size_t>(db.Query("select count(*) from (select ID " + from + ") q", values).Int64(size_t{0}));
  std::string columns;
  for (const char* cell : list.cells) columns += (columns.empty() ? "" : ",") + std::string(cell);
  std::vector<DbParam> row_values = values;
  row_values.insert(row_values.end(), {kAdminRowsPerPage, static_cast<long long>(page - 1) * kAdminRowsPerPage});
  out.rows = db.Query("select " + columns + " " + from + list.order + " LIMIT ? OFFSET ?", row_values);
  return out;
}

std::string ListBody(const ListShape& list, int page, ListRows& read, const PagerLink& link) {
  std::string out = TitleLine(list.title) + "<table border=1><tr align=middle bgcolor=#DDDDFF>" + list.heading;
  int pages = static_cast<int>((read.count + kAdminRowsPerPage - 1) / kAdminRowsPerPage);
  for (ResultSet& rows = read.rows; !rows.Eof(); rows.Next()) {
    out += "<tr align=middle>";
    for (const char* cell : list.cells) out += Cell(ShownValue(rows, cell));
    out += "<td><a href=" + std::string(list.editor) + rows.Text("ID") + ">详细</a></tr>";
  }
  out += "</table>\r\n" + AdminPager(link, page, pages, read.count);
  return list.new_link ? out + " <a href=" + list.new_link + ">新增</a>" : out;
}

// The lower bound of 1 keeps the offset from going negative: page 0 would ask for offset -15.
int RequestedPage(const AdminCall& call) { return std::max(FormInt(call, "page", 1), 1); }

// The four plain lists: the page header, then the list.
PageAnswer PlainList(AdminCall& call, const ListShape& list) {
  Game& game = call.game;
  return Guarded(game, SiteOf(call), "提示", list.failure, [&]() -> PageAnswer {
    int page = RequestedPage(call);
    ListRows read = ReadList(game.Db(), list, page, "");
    return game.definitions.PageHeader + ListBody(list, page, read, QueryLink("?"));
  });
}

// row: the record's, or nullptr for a new one (every field empty).
std::string EditorInput(const EditorShape& editor, const ResultSet* row, const char* column) {
  std::string value = !row || IsSecretColumn(editor, column) ? "" : ShownValue(*row, column);
  bool fixed = column == std::string_view("ID") || IsSecretColumn(editor, column);
  return "<input name=" + std::string(column) + " value='" + value + "'" +
         (fixed ? " readonly>" : " onchange='M(this.name,this.value);'>");
}

// The editor's text after its title line; id 0 and row nullptr: an empty editor for a new record.
std::string EditorBody(AdminCall& call, const EditorShape& editor, int id, const ResultSet* row) {
  std::string out = "<hr><script language=javascript src=makesql.js></script><script language=javascript>ID='" +
                    (row ? std::to_string(id) : std::string()) + "';Table='" + editor.table + "';</script><table>";
  size_t n = 0;
  for (const EditorField& field : editor.fields) {
    if (n++ % 2 == 0) out += "<tr>";
    out += field.column ? "<td>" + std::string(field.label) + "：<td>" + EditorInput(editor, row, field.column)
                        : std::string("<td><td>");
  }
  if (n % 2 == 1) out += "<td><td>";
  std::string remove = row && editor.new_and_delete ? " <input type=submit value='删除' onclick='return D();'>" : "";
  out += "</tr><form method=Post action='/SQLCMD.xsl'><tr><td colspan=4><hr>"
         "SQL命令 <input type=text size=60 name=SQL> <input type=submit value='执行'>" + remove +
         FormTokenInput(call.session) + "</td></tr></form></table>";
  if (row && editor.table == std::string_view("Y")) out += ResetPasswordForm(call.session, id);
  return out;
}

PageAnswer Editor(AdminCall& call, const EditorShape& editor) {
  Game& game = call.game;
  int id = FormInt(call, "ID", editor.default_id);
  bool fresh = editor.new_and_delete && FormInt(call, "New") == 1;
  return Guarded(game, SiteOf(call), "错误", editor.failure, [&]() -> PageAnswer {
    std::string body;
    if (fresh) {
      body = EditorBody(call, editor, 0, nullptr);
    } else {
      auto row = game.Db().Query(std::string("select * from ") + editor.table + " where ID=?", {id});
      if (row.Eof()) return PageAnswer(editor.not_found);
      body = EditorBody(call, editor, id, &row);
    }
    return game.definitions.PageHeader + TitleLine(editor.title) + body + game.definitions.PageFooter;
  });
}

constexpr const char* kConditionByPostText = "按条件查询用户，请用用户查询页上的表单提交。";

// The query forms above the character list: the operator's condition, and the dead.
std::string CharacterQueryForms(const OperatorSession& session, const std::string& typed) {
  std::string token = FormTokenInput(session);
  return "<form method=Post action='/SkUser.xsl'>" + token +
         "条件 <input type=text name=TJ size=40 value='" + HtmlText(typed) +
         "' title=\"SQL 条件，例如 C3='张三' 或 C11='死'\"> <input type=submit value='查询'></form>"
         "<form method=Post action='/SkUser.xsl'>" + token +
         "<input type=hidden name=TJ value=\"C11='死'\"><input type=submit value='死去的用户'></form>";
}

// A link of the queried list's pager: a button of the form that posts the condition again.
std::string QueryPageButton(int target, const char* label) {
  return "<button type=submit name=page value=" + std::to_string(target) + ">" + label + "</button>　";
}

}  // namespace

std::string CharacterRows(Game& game, int page, const std::string& condition, const std::vector<DbParam>& values,
                          const std::string& query_start) {
  ListRows read = ReadList(game.Db(), kCharacterList, page, condition, values);
  return ListBody(kCharacterList, page, read, QueryLink(query_start));
}

PageAnswer CharacterListPage(AdminCall& call) {
  Game& game = call.game;
  // A condition is the operator's own SQL: it comes by post with the form token only.
  if (GetFormValue(call.request.Form(), "TJ").find_first_not_of(' ') != std::string::npos) {
    AuditEntry refused = AuditOf(call, "query", DecodeFormValue(GetFormValue(call.request.Form(), "TJ")));
    refused.outcome = kAuditRefused;
    AuditAdminAction(game, refused);
    return Message(game, "L", "提示", kConditionByPostText);
  }
  return Guarded(game, SiteOf(call), "提示", kCharacterList.failure, [&]() -> PageAnswer {
    int page = RequestedPage(call);
    ListRows read = ReadList(game.Db(), kCharacterList, page, "1=1");
    return game.definitions.PageHeader + CharacterQueryForms(call.session, "") +
           ListBody(kCharacterList, page, read, QueryLink("?")) + game.definitions.PageFooter;
  });
}

PageAnswer CharacterQueryPage(AdminCall& call) {
  Game& game = call.game;
  // The operator's own condition, as typed, run like the SQL page; none lists every character.
  std::string typed = DecodeFormValue(GetFormValue(call.request.Form(), "TJ"));
  std::string condition = typed.find_first_not_of(' ') == std::string::npos ? "1=1" : typed;
  int page = RequestedPage(call);
  AuditEntry audit = AuditOf(call, "query", typed);
  if (std::string refusal = call.sql.Refusal(); !refusal.empty()) {
    audit.outcome = kAuditRefused;
    AuditAdminAction(game, audit);
    return Message(game, "L", "提示", refusal);
  }
  auto read = std::make_shared<ListRows>();
  PageReply reply = call.Later();
  const OperatorSession& session = call.session;
  PageSite site = SiteOf(call);
  int seconds = game.settings.AdminStatementSeconds;
  auto work = [read, page, condition](Database& db) { *read = ReadList(db, kCharacterList, page, condition); };
  auto done = [&game, &session, reply, typed, audit, read, page, site, seconds](const OperatorSql::Outcome& outcome) mutable {
    audit.outcome = outcome.error.empty() ? kAuditOk : outcome.timed_out ? "timeout" : outcome.error;
    AuditAdminAction(game, audit);
    if (outcome.timed_out) return reply(Message(game, "L", "提示", TimeLimitText(seconds)));
    if (!outcome.error.empty()) return reply(Message(game, "L", "提示", kCharacterList.failure));
    reply(Guarded(game, site, "提示", kCharacterList.failure, [&]() -> PageAnswer {
      auto link = [&](int target, const char* label) { return QueryPageButton(target, label); };
      return game.definitions.PageHeader + CharacterQueryForms(session, typed) +
             "<form method=Post action='/SkUser.xsl'>" + FormTokenInput(session) +
             "<input type=hidden name=TJ value='" + HtmlText(typed) + "'>" + ListBody(kCharacterList, page, *read, link) +
             "</form>" + game.definitions.PageFooter;
    }));
  };
  if (!call.sql.Run(std::move(work), std::move(done))) {
    audit.outcome = kAuditRefused;
    AuditAdminAction(game, audit);
    reply(Message(game, "L", "提示", kCharacterList.failure));
  }
  return {};
}

PageAnswer GoodsListPage(AdminCall& call) { return PlainList(call, kGoodsList); }
PageAnswer ArtListPage(AdminCall& call) { return PlainList(call, kArtList); }
PageAnswer DuelMoveListPage(AdminCall& call) { return PlainList(call, kMoveList); }
PageAnswer AnimalListPage(AdminCall& call) { return PlainList(call, kAnimalList); }

PageAnswer CharacterEditorPage(AdminCall& call) { return Editor(call, kCharacterEditor); }
PageAnswer GoodsEditorPage(AdminCall& call) { return Editor(call, kGoodsEditor); }
PageAnswer ArtEditorPage(AdminCall& call) { return Editor(call, kArtEditor); }
PageAnswer DuelMoveEditorPage(AdminCall& call) { return Editor(call, kMoveEditor); }
PageAnswer AnimalEditorPage(AdminCall& call) { return Editor(call, kAnimalEditor); }

}  // namespace jade
