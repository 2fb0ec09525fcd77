#include "pages/costs.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/definitions.h"
#include "game/game.h"
#include "pages/masters.h"
#include "pages/sects.h"

namespace jade {

namespace {

// A small JSON object of numbers and booleans, written in order.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, int64_t value) { return Put(key, std::to_string(value)); }
  JsonObject& Flag(std::string_view key, bool value) { return Put(key, value ? "true" : "false"); }
  JsonObject& Raw(std::string_view key, const std::string& json) { return Put(key, json); }
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  JsonObject& Put(std::string_view key, const std::string& value) {
    if (!body_.empty()) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":" + value;
    return *this;
  }
  std::string body_;
};

// An id list as a JSON array of numbers; entries that are no number are left out.
std::string IdArray(std::string_view list) {
  std::string out;
  for (const std::string& item : ListItems(list)) {
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) continue;
    out += (out.empty() ? "" : ",") + item;
  }
  return "[" + out + "]";
}

// The face picture's name as a JSON string when it is one of digits (as every face is), else "".
std::string FaceName(std::string_view face) {
  bool digits = !face.empty() && face.size() <= 4 && face.find_first_not_of("0123456789") == std::string::npos;
  return "\"" + std::string(digits ? face : "") + "\"";
}

bool HasTie(std::string_view value) { return !value.empty() && value != kNone && value.front() != '('; }

std::string Fees(const Settings& s) {
  return JsonObject()
      .Add("repute", s.Repute)
      .Add("sex", s.Sex)
      .Add("face", s.Face)
      .Add("rename", s.ReName)
      .Add("wage_fee", std::max(s.GetGongZi, 0))
      .Add("wage_days", s.GongZiDate)
      .Flag("wages", s.SetGongZi >= 1)
      .Add("base_life", FormNumber(s.BaseSM))
      .Add("tie_penalty", kBreakingTiesPenalty)
      .Add("relief_aura", kReliefKillingAura)
      .Flag("members_only", s.Member)
      .Text();
}

// What the personal wage would pay today: -1 while it is too early (asking costs nothing then).
int64_t PersonalWageNow(Game& g, const ResultSet& y) {
  if (g.settings.SetGongZi < 1 || WageTooEarly(g, y.Int64(column::kWageDay))) return -1;
  auto round = WageSince(g.settings, y.Int64(column::kWageBase), PersonalWageExperience(g, y.Text(column::kName)));
  return round ? round->wage : 0;
}

std::string Standing(Game& g, const ResultSet& y) {
  return JsonObject()
      .Raw("face", FaceName(y.Text(column::kFace)))
      .Add("silver", y.Int64(column::kSilver))
      .Add("beans", y.Int64(column::kBeans))
      .Add("life", y.Int64(column::kLife))
      .Add("repute", y.Int64(column::kRepute))
      .Add("aura", y.Int64(column::kKillingAura))
      .Add("deposit", y.Int64(column::kDeposit))
      .Add("level", y.Int64(column::kLevel))
      .Add("experience", y.Int64(column::kExperience))
      .Add("goods", static_cast<int64_t>(ListItems(y.Text(column::kGoods)).size()))
      .Raw("arts", IdArray(y.Text(column::kArts)))
      .Flag("married", IsMarriedTo(y.Text(column::kSpouse)))
      .Flag("master", HasTie(y.Text(column::kMaster)))
      .Flag("sect", HasTie(y.Text(column::kSect)))
      .Flag("leader", IsLeaderIdentity(g.definitions, y.Text(column::kIdentity)))
      .Flag("dead", y.Text(column::kState) == state::kDead)
      .Flag("member", y.Text(column::kMember) == "1")
      .Flag("in_room", y.Int64(column::kRoomPort) != 0)
      .Add("personal_wage", PersonalWageNow(g, y))
      .Text();
}

}  // namespace

PageAnswer CostsPage(PageCall& call) {
  Game& g = call.game;
  std::string me = call.session.Valid() ? Standing(g, call.session.row) : "null";
  return JsonObject().Raw("fees", Fees(g.settings)).Raw("me", me).Text();
}

}  // namespace jade
