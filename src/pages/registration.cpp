#include "pages/registration.h"

#include <algorithm>

#include "db/characters.h"
#include "db/game_data.h"
#include "db/site_lists.h"
#include "pages/credentials.h"
#include "pages/page_util.h"

namespace jade {

std::string NameRuleRefusal(std::string_view name) {
  if (HasSingleByteChar(name)) return "名字必须使用中文";
  if (name.size() < 4 || name.size() % 2 != 0 || name.size() > 10) return "名字必须是两个以上五个以下的汉字";
  return "";
}

namespace {

struct Registration {
  std::string name, sex, email, introducer, work, peer;
};

// With Register on, an address registers once until housekeeping forgets it (the site's
// list: one for all processes).
bool RegisteredJustNow(Game& c, const std::string& peer) {
  return c.settings.Register && RegistrationList(c.Db()).Contains(peer);
}
const char* const kRegisteredJustNow = "该IP刚才已经注册过帐号了，请销候一会儿再注册";

// The face a character starts with, until one is chosen: face 1 is a man's, 2 a woman's.
const char* DefaultFace(const std::string& sex) { return sex == "男" ? "1" : "2"; }

const char* const kNameTaken = "你要的名字已经被别人注册了。请换一个名字";

// Takes over the number of a character long dead, or adds a row; the ID it got, or 0.
int StoreCharacter(Game& c, const Registration& r, const std::string& pw, const std::string& pr) {
  auto& db = c.Db();
  std::string now = DateSql(c.settings);
  long long base_sm = SettingNumber(c.settings.BaseSM);
  long long base_silver = c.settings.BaseSilver;
  auto dead = db.Query("select ID from Y where C11='死' and D2<" + now + "-? LIMIT 1",
                       {static_cast<long long>(SettingNumber(c.settings.ID_Delete))});
  if (!dead.Eof()) {
    int id = dead.Int("ID");
    CharacterChange fresh = Characters(db).Change(id);
    fresh.Set({{column::kName, r.name}, {column::kSex, r.sex}, {column::kFace, DefaultFace(r.sex)}, {column::kPassword, pw}, {column::kEmail, r.email},
               {column::kAddress, r.peer}, {column::kProtection, pr}, {column::kIntroducer, r.introducer},
               {column::kProfession, r.work}, {column::kLife, base_sm}, {column::kSilver, base_silver},
               {column::kMember, "0"}, {column::kArts, kEmptyIdList}, {column::kGoods, kEmptyIdList}});
    for (const char* none : {column::kSpouse, column::kMaster, column::kToken, column::kSect, column::kIdentity,
                             column::kState, column::kHeir, column::kFormerProfessions}) {
      fresh.Set(none, kNone);
    }
    for (const char* zero : {column::kInnerForce, column::kBeans, column::kLevel, column::kExperience, column::kLoanDay,
                             column::kDeposit, column::kSkill, column::kDriedMeat, column::kRoomPort, column::kSanity,
                             column::kWageDay, column::kWageBase, column::kKillingAura, column::kRepute, column::kKills,
                             column::kNpcKills, column::kIce, column::kOre, column::kHerbs, column::kWood}) {
      fresh.Set(zero, 0);
    }
    fresh.SetSql("D1=" + now).SetSql("D2=" + now).SetSql("D3=" + now).Run();
    return id;
  }
  Characters(db).Insert("C3,C4,C2,C1,C12,C13,C15,C16,C17,T,N2,N3,N6,D1,D2,D3",
                        "?,?,?,?,?,?,?,?,?,'0',?,0,?," + now + "," + now + "," + now,
                        {r.name, r.sex, DefaultFace(r.sex), pw, r.peer, r.email, pr, r.introducer, r.work, base_sm, base_silver});
  auto created = db.Query("select ID from Y where C3=? order by ID desc LIMIT 1", {r.name});
  return created.Eof() ? 0 : created.Int("ID");
}

PageAnswer StoreRegistration(Game& c, const Registration& r, const std::string& pw, const std::string& pr) {
  // The name check, the address's place on the list, the row and its number stand or fall
  // together. The address is claimed again: registrations from it may have been hashed side
  // by side, here or on another process.
  DbTransaction tx(c.Db());
  if (c.settings.Register && !RegistrationList(c.Db()).Claim(r.peer)) return Refuse(c, kRegisteredJustNow);
  if (Characters(c.Db()).FindByName(r.name) != 0) return Message(c, "L", "注册失败", kNameTaken);
  int id = StoreCharacter(c, r, pw, pr);
  tx.Commit();
  if (id == 0) return Message(c, "L", "注册失败", "请重新注册。");
  return Message(c, "J", "注册成功", "你的登录ID号为：" + std::to_string(id) + "，请记好了。");
}

}  // namespace

PageAnswer RegisterPage(PageCall& call) {
  Game& c = call.game;
  Registration r;
  r.name = FormText(call, "Name");
  std::string pwd = FormText(call, "Pwd");
  r.sex = FormText(call, "Sex") == "男" ? "男" : "女";
  std::string protect = FormText(call, "Protect");
  r.email = FormText(call, "Email");
  r.introducer = FormText(call, "Introducer");
  r.work = FormText(call, "Work");
  std::string too_long = TooLongText({{"电子邮件", r.email, kTitleTextBytes},
                                      {"介绍人", r.introducer, kNameTextBytes},
                                      {"职业", r.work, kNameTextBytes}});
  if (!too_long.empty()) return Refuse(c, too_long);
  if (r.email.empty()) r.email = "-";
  if (r.introducer.empty()) r.introducer = "-";
  if (r.work.empty()) r.work = "无";
  r.peer = call.request.peer_address;
  if (RegisteredJustNow(c, r.peer)) return Refuse(c, kRegisteredJustNow);
  if (pwd.empty()) return Refuse(c, "未输入密码，不能注册");
  std::string refusal = NameRuleRefusal(r.name);
  if (!refusal.empty()) return Refuse(c, refusal);
  if (r.name == "大家") return Refuse(c, "不能使用系统保留名字。");
  if (Characters(c.Db()).FindByName(r.name) != 0) return Message(c, "L", "注册失败", kNameTaken);
  PageReply reply = call.Later();
  HashCredentialsLater(c, {r.peer, reply, Worker::Lane::kDeferrable}, {pwd, protect}, [&c, reply, guard = call.Guard(), r](auto hashes) {
    reply(guard.Run(c, [&] { return StoreRegistration(c, r, hashes.at(0), hashes.at(1)); }));
  });
  return {};
}

}  // namespace jade
