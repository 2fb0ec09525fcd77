// Every page of the game port: its name, the cookie the dispatcher wants first, whether it
// is framed, whether it changes the game (every POST does: then a request from another
// site is refused), the handler, the module file that holds it, and the reads it names
// ahead.
#include "catalog/catalog.h"

#include "actions/arts.h"
#include "actions/bank.h"
#include "actions/feast.h"
#include "actions/shop.h"
#include "actions/work.h"
#include "pages/accounts.h"
#include "pages/law.h"
#include "pages/masters.h"
#include "pages/sects.h"
#include "pages/status.h"

namespace jade {

namespace {

using enum PreCheck;
using enum PageEffect;

// The framed flag and the effect are independent: FeiQi.xsl is framed and changes the game,
// WuPin.xsl is neither. A GET row gets no protection from its method, so a page that writes
// anything must be marked kChanges here, or a link on another site could set it off. kNone means
// only that the dispatcher wants no cookie first; TM.xsl is the one row that wants kMpCookie.
// State.xsl alone names reads ahead, and the other rows leave that last value at its default.
const PageRow kGet[] = {
    {"WuPin.xsl", kNone, false, kShows, GoodsPage, "actions/shop.cpp"},
    {"State.xsl", kNone, true, kShows, StatePage, "pages/status.cpp", StateReads},
    {"WuGong.xsl", kNone, true, kShows, MyArtsPage, "actions/arts.cpp"},
    {"FeiQi.xsl", kNone, true, kChanges, DiscardArtPage, "actions/arts.cpp"},
    {"GaiJin.xsl", kNone, true, kChanges, ImproveArtPage, "actions/arts.cpp"},
    {"Student.xsl", kNone, true, kShows, StudentsPage, "pages/masters.cpp"},
    {"LaRen.xsl", kNone, true, kShows, RecruitsPage, "pages/masters.cpp"},
    {"KaiChu.xsl", kNone, false, kChanges, ExpelStudentPage, "pages/masters.cpp"},
    {"LaoFan.xsl", kIdCookie, true, kShows, PrisonersPage, "pages/law.cpp"},
    {"ShuChu.xsl", kNone, false, kChanges, RansomPage, "pages/law.cpp"},
    {"ZhanShou.xsl", kNone, false, kChanges, BeheadPage, "pages/law.cpp"},
    {"ShiFang.xsl", kNone, false, kChanges, ReleasePage, "pages/law.cpp"},
    {"MinAnLu.xsl", kIdCookie, true, kShows, RecentDeadPage, "pages/law.cpp"},
    {"ReLife.xsl", kNone, false, kChanges, RevivePage, "pages/afterlife.cpp"},
    {"LiFen.xsl", kNone, false, kChanges, DivorcePage, "pages/status.cpp"},
    {"Count.xsl", kIdCookie, false, kShows, CountPage, "pages/status.cpp"},
    {"JiShi.xsl", kIdCookie, true, kShows, MarketPage, "actions/shop.cpp"},
    {"Pub.xsl", kNone, true, kShows, TavernPage, "actions/shop.cpp"},
    {"Treat.xsl", kNone, false, kChanges, TreatPage, "actions/feast.cpp"},
    {"Feast.xsl", kNone, false, kChanges, FeastPage, "actions/feast.cpp"},
    {"BiWuZhaoShi.xsl", kNone, true, kShows, DuelMovesPage, "actions/arts.cpp"},
    {"Stuff.xsl", kNone, false, kShows, MaterialStockPage, "actions/shop.cpp"},
    {"Mai.xsl", kNone, false, kChanges, BuyGoodsPage, "actions/shop.cpp"},
    {"Dan.xsl", kNone, false, kChanges, PawnPage, "actions/shop.cpp"},
    {"WorkShop.xsl", kNone, false, kShows, WorkShopPage, "actions/work.cpp"},
    {"WuGuang.xsl", kNone, true, kShows, SchoolPage, "actions/arts.cpp"},
    {"XiuLian.xsl", kNone, true, kChanges, LearnArtPage, "actions/arts.cpp"},
    {"FeiWuGong.xsl", kNone, false, kChanges, DiscardAllArtsPage, "actions/arts.cpp"},
    {"MP.xsl", kIdCookie, true, kShows, SectListPage, "pages/sects.cpp"},
    {"BootMe.xsl", kIdCookie, false, kChanges, BootMePage, "pages/status.cpp"},
    {"TM.xsl", kMpCookie, true, kShows, FellowMembersPage, "pages/sects.cpp"},
    {"GongZi.xsl", kNone, false, kChanges, LeaderWagePage, "pages/sects.cpp"},
    {"PerGongZi.xsl", kNone, false, kChanges, PersonalWagePage, "pages/masters.cpp"},
    {"JoinMP.xsl", kNone, false, kChanges, JoinSectPage, "pages/sects.cpp"},
    {"LiPai.xsl", kNone, false, kChanges, LeaveSectPage, "pages/sects.cpp"},
    {"PanShi.xsl", kNone, false, kChanges, LeaveMasterPage, "pages/masters.cpp"},
    {"GetMP.xsl", kNone, false, kChanges, SeizeSectPage, "pages/sects.cpp"},
    {"Repute.xsl", kNone, false, kChanges, ReputePage, "pages/status.cpp"},
    {"ReLief.xsl", kNone, false, kChanges, ReliefPage, "pages/status.cpp"},
    {"Info.xsl", kNone, false, kShows, InfoPage, "pages/status.cpp"},
    {"Exit.xsl", kNone, false, kChanges, ExitPage, "game/page_dispatch.cpp"},
};

// No POST page is framed.
const PageRow kPost[] = {
    {"Make.xsl", kNone, false, kChanges, MakePage, "actions/work.cpp"},
    {"Gather.xsl", kNone, false, kChanges, GatherPage, "actions/work.cpp"},
    {"Load.xsl", kNone, false, kChanges, LoadPage, "actions/bank.cpp"},
    {"Save.xsl", kNone, false, kChanges, SavePage, "actions/bank.cpp"},
    {"ZZ.xsl", kNone, false, kChanges, TransferPage, "actions/bank.cpp"},
    {"DaiKuan.xsl", kNone, false, kChanges, LoanPage, "actions/bank.cpp"},
    {"JiCheng.xsl", kNone, false, kChanges, InheritPage, "pages/afterlife.cpp"},
    {"LSBT.xsl", kNone, false, kChanges, ClinicPage, "actions/shop.cpp"},
    {"SEX.xsl", kNone, false, kChanges, SexPage, "pages/accounts.cpp"},
    {"FACE.xsl", kNone, false, kChanges, FacePage, "pages/accounts.cpp"},
    {"ChangeWork.xsl", kNone, false, kChanges, ChangeWorkPage, "actions/work.cpp"},
    {"CreateWG.xsl", kNone, false, kChanges, CreateArtPage, "actions/arts.cpp"},
    {"CreateMP.xsl", kNone, false, kChanges, CreateSectPage, "pages/sects.cpp"},
    {"Sell.xsl", kNone, false, kChanges, SellMaterialPage, "actions/shop.cpp"},
    {"Buy.xsl", kNone, false, kChanges, BuyMaterialPage, "actions/shop.cpp"},
    {"Age.xsl", kNone, false, kChanges, AgePage, "pages/accounts.cpp"},
    {"ReName.xsl", kNone, false, kChanges, RenamePage, "pages/accounts.cpp"},
    {"SetMP.xsl", kNone, false, kChanges, SectSettingsPage, "pages/sects.cpp"},
    {"Register.xsl", kNone, false, kChanges, RegisterPage, "pages/accounts.cpp"},
    {"Protect.xsl", kNone, false, kChanges, ProtectPage, "pages/accounts.cpp"},
    {"GetPWD.xsl", kNone, false, kChanges, GetPwdPage, "pages/accounts.cpp"},
    {"ChangePwd.xsl", kNone, false, kChanges, ChangePwdPage, "pages/accounts.cpp"},
    {"KillMe.xsl", kNone, false, kChanges, KillMePage, "pages/accounts.cpp"},
    {"GetID.xsl", kNone, false, kChanges, GetIdPage, "pages/accounts.cpp"},
    {"ReSet.xsl", kNone, false, kChanges, ResetPage, "pages/accounts.cpp"},
    {"ReKill.xsl", kNone, false, kChanges, RepentPage, "pages/law.cpp"},
    {"Fake.xsl", kNone, false, kChanges, EraseMarkPage, "pages/afterlife.cpp"},
    {"Witting.xsl", kNone, false, kChanges, InformationPage, "pages/afterlife.cpp"},
    {"Serai.xsl", kNone, false, kChanges, RestPage, "pages/afterlife.cpp"},
    {"", kNone, false, kChanges, LoginPage, "pages/accounts.cpp"},  // the login form posts to the root
    {"Login.xsl", kNone, false, kChanges, LoginPage, "pages/accounts.cpp"},
    {"NetBar.xsl", kNone, false, kChanges, NetBarPage, "pages/accounts.cpp"},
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
