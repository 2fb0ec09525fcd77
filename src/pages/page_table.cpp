// Every page of the game port: its name, the cookie the dispatcher wants first, whether it
// is framed, whether it changes the game (every POST does: then a request from another
// site is refused), the handler and the reads it names ahead. A row whose handler is still
// nullptr is a page whose theme is not built yet: a GET for it falls through to the static
// files and a POST gets an empty answer, as for any unknown page.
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
using enum PageEffect;

const PageRow kGet[] = {
    {"WuPin.xsl", kNone, false, kShows, GoodsPage},
    {"State.xsl", kNone, true, kShows, StatePage, StateReads},
    {"WuGong.xsl", kNone, true, kShows, MyArtsPage},
    {"FeiQi.xsl", kNone, true, kChanges, DiscardArtPage},
    {"GaiJin.xsl", kNone, true, kChanges, ImproveArtPage},
    {"Student.xsl", kNone, true, kShows, StudentsPage},
    {"LaRen.xsl", kNone, true, kShows, RecruitsPage},
    {"KaiChu.xsl", kNone, false, kChanges, ExpelStudentPage},
    {"LaoFan.xsl", kIdCookie, true, kShows, PrisonersPage},
    {"ShuChu.xsl", kNone, false, kChanges, RansomPage},
    {"ZhanShou.xsl", kNone, false, kChanges, BeheadPage},
    {"ShiFang.xsl", kNone, false, kChanges, ReleasePage},
    {"MinAnLu.xsl", kIdCookie, true, kShows, RecentDeadPage},
    {"ReLife.xsl", kNone, false, kChanges, RevivePage},
    {"LiFen.xsl", kNone, false, kChanges, DivorcePage},
    {"Count.xsl", kIdCookie, false, kShows, CountPage},
    {"JiShi.xsl", kIdCookie, true, kShows, MarketPage},
    {"Pub.xsl", kNone, true, kShows, TavernPage},
    {"Treat.xsl", kNone, false, kChanges, TreatPage},
    {"Feast.xsl", kNone, false, kChanges, FeastPage},
    {"BiWuZhaoShi.xsl", kNone, true, kShows, DuelMovesPage},
    {"Stuff.xsl", kNone, false, kShows, MaterialStockPage},
    {"Mai.xsl", kNone, false, kChanges, BuyGoodsPage},
    {"Dan.xsl", kNone, false, kChanges, PawnPage},
    {"WorkShop.xsl", kNone, false, kShows, WorkShopPage},
    {"WuGuang.xsl", kNone, true, kShows, SchoolPage},
    {"XiuLian.xsl", kNone, true, kChanges, LearnArtPage},
    {"FeiWuGong.xsl", kNone, false, kChanges, DiscardAllArtsPage},
    {"MP.xsl", kIdCookie, true, kShows, SectListPage},
    {"BootMe.xsl", kIdCookie, false, kChanges, BootMePage},
    {"TM.xsl", kMpCookie, true, kShows, FellowMembersPage},
    {"GongZi.xsl", kNone, false, kChanges, LeaderWagePage},
    {"PerGongZi.xsl", kNone, false, kChanges, PersonalWagePage},
    {"JoinMP.xsl", kNone, false, kChanges, JoinSectPage},
    {"LiPai.xsl", kNone, false, kChanges, LeaveSectPage},
    {"PanShi.xsl", kNone, false, kChanges, LeaveMasterPage},
    {"GetMP.xsl", kNone, false, kChanges, SeizeSectPage},
    {"Repute.xsl", kNone, false, kChanges, ReputePage},
    {"ReLief.xsl", kNone, false, kChanges, ReliefPage},
    {"Info.xsl", kNone, false, kShows, InfoPage},
    {"Exit.xsl", kNone, false, kChanges, ExitPage},
};

// No POST page is framed.
const PageRow kPost[] = {
    {"Make.xsl", kNone, false, kChanges, MakePage},
    {"Gather.xsl", kNone, false, kChanges, GatherPage},
    {"Load.xsl", kNone, false, kChanges, LoadPage},
    {"Save.xsl", kNone, false, kChanges, SavePage},
    {"ZZ.xsl", kNone, false, kChanges, TransferPage},
    {"DaiKuan.xsl", kNone, false, kChanges, LoanPage},
    {"JiCheng.xsl", kNone, false, kChanges, InheritPage},
    {"LSBT.xsl", kNone, false, kChanges, ClinicPage},
    {"SEX.xsl", kNone, false, kChanges, SexPage},
    {"FACE.xsl", kNone, false, kChanges, FacePage},
    {"ChangeWork.xsl", kNone, false, kChanges, ChangeWorkPage},
    {"CreateWG.xsl", kNone, false, kChanges, CreateArtPage},
    {"CreateMP.xsl", kNone, false, kChanges, CreateSectPage},
    {"Sell.xsl", kNone, false, kChanges, SellMaterialPage},
    {"Buy.xsl", kNone, false, kChanges, BuyMaterialPage},
    {"Age.xsl", kNone, false, kChanges, AgePage},
    {"ReName.xsl", kNone, false, kChanges, RenamePage},
    {"SetMP.xsl", kNone, false, kChanges, SectSettingsPage},
    {"Register.xsl", kNone, false, kChanges, RegisterPage},
    {"Protect.xsl", kNone, false, kChanges, ProtectPage},
    {"GetPWD.xsl", kNone, false, kChanges, GetPwdPage},
    {"ChangePwd.xsl", kNone, false, kChanges, ChangePwdPage},
    {"KillMe.xsl", kNone, false, kChanges, KillMePage},
    {"GetID.xsl", kNone, false, kChanges, GetIdPage},
    {"ReSet.xsl", kNone, false, kChanges, ResetPage},
    {"ReKill.xsl", kNone, false, kChanges, RepentPage},
    {"Fake.xsl", kNone, false, kChanges, EraseMarkPage},
    {"Witting.xsl", kNone, false, kChanges, InformationPage},
    {"Serai.xsl", kNone, false, kChanges, RestPage},
    {"", kNone, false, kChanges, LoginPage},  // the login form posts to the root
    {"Login.xsl", kNone, false, kChanges, LoginPage},
    {"NetBar.xsl", kNone, false, kChanges, NetBarPage},
};

}  // namespace

const std::span<const PageRow> kGamePagesGet(kGet);
const std::span<const PageRow> kGamePagesPost(kPost);

}  // namespace jade
