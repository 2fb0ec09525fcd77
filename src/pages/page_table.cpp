// Every page of the game port. A row whose handler is still nullptr is a page whose theme
// is not built yet: a GET for it falls through to the static files and a POST gets an
// empty answer, as for any unknown page.
#include "pages/page_table.h"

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

const PageRow kGet[] = {
    {"WuPin.xsl", kNone, false, GoodsPage},
    {"State.xsl", kNone, true, StatePage, StateReads},
    {"WuGong.xsl", kNone, true, MyArtsPage},
    {"FeiQi.xsl", kNone, true, DiscardArtPage},
    {"GaiJin.xsl", kNone, true, ImproveArtPage},
    {"Student.xsl", kNone, true, StudentsPage},
    {"LaRen.xsl", kNone, true, RecruitsPage},
    {"KaiChu.xsl", kNone, false, ExpelStudentPage},
    {"LaoFan.xsl", kIdCookie, true, PrisonersPage},
    {"ShuChu.xsl", kNone, false, RansomPage},
    {"ZhanShou.xsl", kNone, false, BeheadPage},
    {"ShiFang.xsl", kNone, false, ReleasePage},
    {"MinAnLu.xsl", kIdCookie, true, RecentDeadPage},
    {"ReLife.xsl", kNone, false, RevivePage},
    {"LiFen.xsl", kNone, false, DivorcePage},
    {"Count.xsl", kIdCookie, false, CountPage},
    {"JiShi.xsl", kIdCookie, true, MarketPage},
    {"Pub.xsl", kNone, true, TavernPage},
    {"Treat.xsl", kNone, false, TreatPage},
    {"Feast.xsl", kNone, false, FeastPage},
    {"BiWuZhaoShi.xsl", kNone, true, DuelMovesPage},
    {"Stuff.xsl", kNone, false, MaterialStockPage},
    {"Mai.xsl", kNone, false, BuyGoodsPage},
    {"Dan.xsl", kNone, false, PawnPage},
    {"WorkShop.xsl", kNone, false, WorkShopPage},
    {"WuGuang.xsl", kNone, true, SchoolPage},
    {"XiuLian.xsl", kNone, true, LearnArtPage},
    {"FeiWuGong.xsl", kNone, false, DiscardAllArtsPage},
    {"MP.xsl", kIdCookie, true, SectListPage},
    {"BootMe.xsl", kIdCookie, false, BootMePage},
    {"TM.xsl", kMpCookie, true, FellowMembersPage},
    {"GongZi.xsl", kNone, false, LeaderWagePage},
    {"PerGongZi.xsl", kNone, false, PersonalWagePage},
    {"JoinMP.xsl", kNone, false, JoinSectPage},
    {"LiPai.xsl", kNone, false, LeaveSectPage},
    {"PanShi.xsl", kNone, false, LeaveMasterPage},
    {"GetMP.xsl", kNone, false, SeizeSectPage},
    {"Repute.xsl", kNone, false, ReputePage},
    {"ReLief.xsl", kNone, false, ReliefPage},
    {"Info.xsl", kNone, false, InfoPage},
    {"Exit.xsl", kNone, false, ExitPage},
};

// No POST page is framed.
const PageRow kPost[] = {
    {"Make.xsl", kNone, false, MakePage},
    {"Gather.xsl", kNone, false, GatherPage},
    {"Load.xsl", kNone, false, LoadPage},
    {"Save.xsl", kNone, false, SavePage},
    {"ZZ.xsl", kNone, false, TransferPage},
    {"DaiKuan.xsl", kNone, false, LoanPage},
    {"JiCheng.xsl", kNone, false, InheritPage},
    {"LSBT.xsl", kNone, false, ClinicPage},
    {"SEX.xsl", kNone, false, SexPage},
    {"FACE.xsl", kNone, false, FacePage},
    {"ChangeWork.xsl", kNone, false, ChangeWorkPage},
    {"CreateWG.xsl", kNone, false, CreateArtPage},
    {"CreateMP.xsl", kNone, false, CreateSectPage},
    {"Sell.xsl", kNone, false, SellMaterialPage},
    {"Buy.xsl", kNone, false, BuyMaterialPage},
    {"Age.xsl", kNone, false, AgePage},
    {"ReName.xsl", kNone, false, RenamePage},
    {"SetMP.xsl", kNone, false, SectSettingsPage},
    {"Register.xsl", kNone, false, RegisterPage},
    {"Protect.xsl", kNone, false, ProtectPage},
    {"GetPWD.xsl", kNone, false, GetPwdPage},
    {"ChangePwd.xsl", kNone, false, ChangePwdPage},
    {"KillMe.xsl", kNone, false, KillMePage},
    {"GetID.xsl", kNone, false, GetIdPage},
    {"ReSet.xsl", kNone, false, ResetPage},
    {"ReKill.xsl", kNone, false, RepentPage},
    {"Fake.xsl", kNone, false, EraseMarkPage},
    {"Witting.xsl", kNone, false, InformationPage},
    {"Serai.xsl", kNone, false, RestPage},
    {"", kNone, false, LoginPage},  // the login form posts to the root
    {"Login.xsl", kNone, false, LoginPage},
    {"NetBar.xsl", kNone, false, NetBarPage},
};

}  // namespace

const std::span<const PageRow> kGamePagesGet(kGet);
const std::span<const PageRow> kGamePagesPost(kPost);

}  // namespace jade
