// Every page of the game port: its name, the cookie the dispatcher wants first, whether it
// is framed, whether it changes the game (every POST does: then a request from another
// site is refused), the handler, the module file that holds it, the session the dispatcher
// checks before the handler (with the Y columns read with it), what the page answers when it
// fails, and the reads it names ahead.
//
// NeedsSession: a failed check is answered for the page (the not-logged-in script, or
// "你是否未登录？"). OffersSession: the handler answers a failed check in its own words, or
// after checks of its own that come first.
#include "catalog/page_table.h"

#include "actions/arts.h"
#include "actions/bank.h"
#include "actions/feast.h"
#include "actions/shop.h"
#include "actions/work.h"
#include "pages/account_changes.h"
#include "pages/afterlife.h"
#include "pages/costs.h"
#include "pages/law.h"
#include "pages/login.h"
#include "pages/masters.h"
#include "pages/registration.h"
#include "pages/sects.h"
#include "pages/status.h"
#include "pages/sweep.h"

namespace jade {

namespace {

using enum PreCheck;
using enum PageEffect;

const PageRow kGet[] = {
    {"WuPin.xsl", kNone, false, kShows, GoodsPage, "actions/shop.cpp", NeedsSession("C20"), Failure("调用显示物品程序时出错。")},
    {"State.xsl", kNone, true, kShows, StatePage, "pages/status.cpp", OffersSession(kStatusColumns),
     PlainFailure("调用显示状态程序时出错。"), StateReads},
    {"WuGong.xsl", kNone, true, kShows, MyArtsPage, "actions/arts.cpp", NeedsSession("C10"), Failure("调用显示状态程序时出错。")},
    {"FeiQi.xsl", kNone, true, kChanges, DiscardArtPage, "actions/arts.cpp", NeedsSession("C10"), Failure("调用废弃武功程序时出错。")},
    {"GaiJin.xsl", kNone, true, kChanges, ImproveArtPage, "actions/arts.cpp", NeedsSession("N3"), Failure("调用改进武功程序时出错。")},
    {"Student.xsl", kNone, true, kShows, StudentsPage, "pages/masters.cpp", NeedsSession("C3"), PlainFailure("调用显示弟子程序时出错。")},
    {"LaRen.xsl", kNone, true, kShows, RecruitsPage, "pages/masters.cpp", OffersSession("C3"), PlainFailure("调用显示拉人名单程序时出错。")},
    {"KaiChu.xsl", kNone, false, kChanges, ExpelStudentPage, "pages/masters.cpp", NeedsSession("C3"), Failure("调用逐出弟子程序时出错。")},
    {"LaoFan.xsl", kIdCookie, true, kShows, PrisonersPage, "pages/law.cpp", {}, PlainFailure(" [错误] 调用显示牢房程序时出错。")},
    {"ShuChu.xsl", kNone, false, kChanges, RansomPage, "pages/law.cpp", NeedsSession("N6"), Failure("调用赎人程序时出错。")},
    {"ZhanShou.xsl", kNone, false, kChanges, BeheadPage, "pages/law.cpp", NeedsSession("C8"), Failure("调用牢犯管理程序时出错。")},
    {"ShiFang.xsl", kNone, false, kChanges, ReleasePage, "pages/law.cpp", NeedsSession("C8"), Failure("调用牢犯管理程序时出错。")},
    {"MinAnLu.xsl", kIdCookie, true, kShows, RecentDeadPage, "pages/law.cpp", {}, Failure("调用显示死亡人员名单程序时出错。")},
    {"ReLife.xsl", kNone, false, kChanges, RevivePage, "pages/afterlife.cpp", NeedsSession("N6"), Failure("调用申请复活程序时出错。")},
    {"LiFen.xsl", kNone, false, kChanges, DivorcePage, "pages/status.cpp", NeedsSession("C5"), Failure("调用离婚程序时出错。")},
    {"Count.xsl", kIdCookie, false, kShows, CountPage, "pages/sweep.cpp", {}, Failure("调用显示统计结果程序时出错。", "出错")},
    {"JiShi.xsl", kIdCookie, true, kShows, MarketPage, "actions/shop.cpp", {}, Failure("调用显示商品程序时出错。")},
    {"Pub.xsl", kNone, true, kShows, TavernPage, "actions/shop.cpp", {}, Failure("调用显示酒店程序时出错。")},
    {"Treat.xsl", kNone, false, kChanges, TreatPage, "actions/feast.cpp", OffersSession(kHoldFeastColumns),
     Failure("调用宴请程序时出错。", "提示", "J")},
    {"Feast.xsl", kNone, false, kChanges, FeastPage, "actions/feast.cpp", OffersSession(kAttendFeastColumns),
     Failure("调用赴宴程序时出错。", "提示", "J")},
    {"BiWuZhaoShi.xsl", kNone, true, kShows, DuelMovesPage, "actions/arts.cpp", {}, Failure("调用显示比武招式程序时出错。")},
    {"Stuff.xsl", kNone, false, kShows, MaterialStockPage, "actions/shop.cpp", {}, Failure("调用显示原料程序时出错。")},
    {"Mai.xsl", kNone, false, kChanges, BuyGoodsPage, "actions/shop.cpp", OffersSession(kBuyGoodsColumns),
     Failure("调用购买商品程序时出错。", "提示", "J")},
    {"Dan.xsl", kNone, false, kChanges, PawnPage, "actions/shop.cpp", NeedsSession("C20,N6"), Failure("调用当物品程序时出错。")},
    {"WorkShop.xsl", kNone, false, kShows, WorkShopPage, "actions/work.cpp", {}, Failure("调用职业作坊程序时出错。")},
    {"WuGuang.xsl", kNone, true, kShows, SchoolPage, "actions/arts.cpp", {}, Failure("调用显示武馆武功程序时出错。")},
    {"XiuLian.xsl", kNone, true, kChanges, LearnArtPage, "actions/arts.cpp", NeedsSession("C10,C20,N1,N2,N6"),
     Failure("调用修炼武功程序时出错。")},
    {"FeiWuGong.xsl", kNone, false, kChanges, DiscardAllArtsPage, "actions/arts.cpp", NeedsSession("C3"),
     Failure("调用自废武功程序时出错。")},
    {"MP.xsl", kIdCookie, true, kShows, SectListPage, "pages/sects.cpp", {}, Failure("调用显示门派程序时出错。")},
    {"BootMe.xsl", kIdCookie, false, kChanges, BootMePage, "pages/status.cpp", NeedsSession("C3,N11"), Failure("调用踢出自己程序时出错。")},
    {"TM.xsl", kMpCookie, true, kShows, FellowMembersPage, "pages/sects.cpp", OffersSession("C8"), Failure("调用显示同门名单程序时出错。")},
    {"GongZi.xsl", kNone, false, kChanges, LeaderWagePage, "pages/sects.cpp", OffersSession("C3,C8,C9,N6,N8"),
     Failure("调用掌门工资程序时出错。")},
    {"PerGongZi.xsl", kNone, false, kChanges, PersonalWagePage, "pages/masters.cpp", OffersSession("C3,N6,N8,N13,N14"),
     Failure("调用掌门工资程序时出错。")},
    {"JoinMP.xsl", kNone, false, kChanges, JoinSectPage, "pages/sects.cpp", OffersSession("C3,C8"), Failure("调用加入门派程序时出错。")},
    {"LiPai.xsl", kNone, false, kChanges, LeaveSectPage, "pages/sects.cpp", NeedsSession("C3,C8,C9,N15,N16"), Failure("调用离派程序时出错。")},
    {"PanShi.xsl", kNone, false, kChanges, LeaveMasterPage, "pages/masters.cpp", NeedsSession("C3,N15,N16"), Failure("调用叛师程序时出错。")},
    {"GetMP.xsl", kNone, false, kChanges, SeizeSectPage, "pages/sects.cpp", NeedsSession("C3,C8,C20,N4"), Failure("调用夺掌门程序时出错！")},
    {"Repute.xsl", kNone, false, kChanges, ReputePage, "pages/status.cpp", NeedsSession("N6"), Failure("调用恢复声望程序时出错。")},
    {"ReLief.xsl", kNone, false, kChanges, ReliefPage, "pages/status.cpp", NeedsSession("N2"), Failure("调用恢复生命程序时出错。")},
    {"Info.xsl", kNone, false, kShows, InfoPage, "pages/status.cpp"},
    {"Costs.xsl", kNone, false, kShows, CostsPage, "pages/costs.cpp", OffersSession(kCostsColumns),
     PlainFailure("{}")},
    {"Exit.xsl", kNone, false, kChanges, ExitPage, "game/page_dispatch.cpp"},
};

// No POST page is framed.
const PageRow kPost[] = {
    {"Make.xsl", kNone, false, kChanges, MakePage, "actions/work.cpp", OffersSession("C17,N3,N6,N9,N10,N19,N20,N21,N22,T"),
     Failure("调用制作物品程序时出错。")},
    {"Gather.xsl", kNone, false, kChanges, GatherPage, "actions/work.cpp", OffersSession("N11,T"), Failure("调用采集原料一程序时出错。")},
    {"Load.xsl", kNone, false, kChanges, LoadPage, "actions/bank.cpp", OffersSession(kBankColumns), Failure("调用取款程序时出错。", "提示", "J")},
    {"Save.xsl", kNone, false, kChanges, SavePage, "actions/bank.cpp", OffersSession(kBankColumns), Failure("调用存款程序时出错。", "提示", "J")},
    {"ZZ.xsl", kNone, false, kChanges, TransferPage, "actions/bank.cpp", NeedsSession("N8,T"), Failure("调用转帐程序时出错。")},
    {"DaiKuan.xsl", kNone, false, kChanges, LoanPage, "actions/bank.cpp", NeedsSession("N5,N6,N8,T"), Failure("调用贷款程序时出错。")},
    {"JiCheng.xsl", kNone, false, kChanges, InheritPage, "pages/afterlife.cpp", NeedsSession("C3,N6,T"), PlainFailure("[错误] 调用继承程序时出错。")},
    {"LSBT.xsl", kNone, false, kChanges, ClinicPage, "actions/shop.cpp", NeedsSession("N6"), Failure("调用疗伤补体程序时出错。")},
    {"SEX.xsl", kNone, false, kChanges, SexPage, "pages/account_changes.cpp", OffersSession("N6"), Failure("调用改变性别程序时出错。")},
    {"FACE.xsl", kNone, false, kChanges, FacePage, "pages/account_changes.cpp", NeedsSession("N6"), Failure("调用更换头像程序时出错。")},
    {"ChangeWork.xsl", kNone, false, kChanges, ChangeWorkPage, "actions/work.cpp", OffersSession("C17,C18,N6,N9,T"),
     Failure("调用更换职业程序时出错。")},
    {"CreateWG.xsl", kNone, false, kChanges, CreateArtPage, "actions/arts.cpp", OffersSession("C3,C10,N3,N4,T"),
     Failure("调用自创武功程序时出错！")},
    {"CreateMP.xsl", kNone, false, kChanges, CreateSectPage, "pages/sects.cpp", OffersSession("C3,C8,C20,T"),
     Failure("调用自创门派程序时出错！")},
    {"Sell.xsl", kNone, false, kChanges, SellMaterialPage, "actions/shop.cpp", NeedsSession(kMaterialColumns), Failure("调用销售原料程序时出错。")},
    {"Buy.xsl", kNone, false, kChanges, BuyMaterialPage, "actions/shop.cpp", OffersSession(kMaterialColumns), Failure("调用销售产品程序时出错。")},
    {"Age.xsl", kNone, false, kChanges, AgePage, "pages/account_changes.cpp", NeedsSession("N3,T"), Failure("调用修改年龄程序时出错。")},
    {"ReName.xsl", kNone, false, kChanges, RenamePage, "pages/account_changes.cpp", OffersSession("N6,T"), Failure("调用改名程序时出错。")},
    {"SetMP.xsl", kNone, false, kChanges, SectSettingsPage, "pages/sects.cpp", NeedsSession("C8,C9"), Failure("调用门派设置程序时出错。")},
    {"Register.xsl", kNone, false, kChanges, RegisterPage, "pages/registration.cpp", {}, Failure("调用注册帐号程序时出错。")},
    {"Protect.xsl", kNone, false, kChanges, ProtectPage, "pages/account_changes.cpp", OffersSession("C15"), Failure("调用帐号保护程序时出错。")},
    {"GetPWD.xsl", kNone, false, kChanges, GetPwdPage, "pages/account_changes.cpp", {}, Failure("调用取回密码程序时出错！")},
    {"ChangePwd.xsl", kNone, false, kChanges, ChangePwdPage, "pages/account_changes.cpp", {}, Failure("在调用修改密码程序时出错。")},
    {"KillMe.xsl", kNone, false, kChanges, KillMePage, "pages/account_changes.cpp", {}, Failure("在调用帐号自杀程序时出错。")},
    {"GetID.xsl", kNone, false, kChanges, GetIdPage, "pages/account_changes.cpp", {}, Failure("在调用取回ID号程序时出错。")},
    {"ReSet.xsl", kNone, false, kChanges, ResetPage, "pages/account_changes.cpp", {}, Failure("在调用清零程序时出错。")},
    {"ReKill.xsl", kNone, false, kChanges, RepentPage, "pages/law.cpp", NeedsSession("N6,N15"), Failure("调用行善程序时出错。")},
    {"Fake.xsl", kNone, false, kChanges, EraseMarkPage, "pages/afterlife.cpp", NeedsSession("C5,C6,C9,N6,N16,T"),
     Failure("调用弄虚作假程序时出错。")},
    {"Witting.xsl", kNone, false, kChanges, InformationPage, "pages/afterlife.cpp", NeedsSession("N6,T"), Failure("调用打听情报程序时出错。")},
    {"Serai.xsl", kNone, false, kChanges, RestPage, "pages/afterlife.cpp", OffersSession("N2,N6"), Failure("调用客栈休息程序时出错。")},
    // The login form posts to the root.
    {"", kNone, false, kChanges, LoginPage, "pages/login.cpp", {}, Failure("登录时服务器出现异常错误！")},
    {"Login.xsl", kNone, false, kChanges, LoginPage, "pages/login.cpp", {}, Failure("登录时服务器出现异常错误！")},
    {"NetBar.xsl", kNone, false, kChanges, NetBarPage, "pages/login.cpp", {}, Failure("调用网吧联盟登录程序时出错。", "提示", "J")},
};

}  // namespace

// The order is GET, then POST. Both arrays have the same row type, so swapping them would still
// compile and would put each page under the wrong method. A page belongs to the method of its
// array: Exit.xsl is listed for GET only, Save.xsl for POST only. Every POST row has kNone, so the
// dispatcher's cookie check holds up no posted form, the login included, and a handler that needs
// to know the player must see to it itself. The extern declaration in catalog.h makes this const
// object visible outside the file.
const PageTables kGamePages{kGet, kPost};

}  // namespace jade
