// The character store: table Y behind named columns and the few verbs every handler needs.
//
//   Characters chars(db);
//   auto row = chars.Read(id, {column::kToken, column::kSilver});
//   if (!chars.Debit(id, column::kSilver, fee)) return "你的银两不够。";
//
// The column names are the database's own and never change; the constants say what each
// holds. A debit takes only what is there; a move of more than one row runs inside a
// DbTransaction.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "db/database.h"

namespace jade {

namespace column {
inline constexpr const char* kId = "ID";
inline constexpr const char* kPassword = "C1";      // stored password (hash, legacy value or an end marker)
inline constexpr const char* kFace = "C2";
inline constexpr const char* kName = "C3";
inline constexpr const char* kSex = "C4";
inline constexpr const char* kSpouse = "C5";
inline constexpr const char* kMaster = "C6";
inline constexpr const char* kToken = "C7";         // the session token, or the reason it ended
inline constexpr const char* kSect = "C8";
inline constexpr const char* kIdentity = "C9";      // standing in the sect
inline constexpr const char* kArts = "C10";         // id list of martial arts
inline constexpr const char* kState = "C11";        // state word
inline constexpr const char* kAddress = "C12";      // peer address of the last login
inline constexpr const char* kEmail = "C13";
inline constexpr const char* kHeir = "C14";
inline constexpr const char* kProtection = "C15";   // stored protection answer
inline constexpr const char* kIntroducer = "C16";
inline constexpr const char* kProfession = "C17";
inline constexpr const char* kFormerProfessions = "C18";
inline constexpr const char* kGoods = "C20";        // id list of goods carried
inline constexpr const char* kInnerForce = "N1";
inline constexpr const char* kLife = "N2";
inline constexpr const char* kBeans = "N3";
inline constexpr const char* kLevel = "N4";
inline constexpr const char* kExperience = "N5";
inline constexpr const char* kSilver = "N6";
inline constexpr const char* kLoanDay = "N7";
inline constexpr const char* kDeposit = "N8";
inline constexpr const char* kSkill = "N9";
inline constexpr const char* kDriedMeat = "N10";
inline constexpr const char* kRoomPort = "N11";     // the room the character is in; 0 = none
inline constexpr const char* kSanity = "N12";
inline constexpr const char* kWageDay = "N13";
inline constexpr const char* kWageBase = "N14";
inline constexpr const char* kKillingAura = "N15";
inline constexpr const char* kRepute = "N16";
inline constexpr const char* kKills = "N17";
inline constexpr const char* kNpcKills = "N18";
inline constexpr const char* kIce = "N19";
inline constexpr const char* kOre = "N20";
inline constexpr const char* kHerbs = "N21";
inline constexpr const char* kWood = "N22";
inline constexpr const char* kRegistered = "D1";
inline constexpr const char* kLastLogin = "D2";     // also the end of a timed state
inline constexpr const char* kMemberUntil = "D3";
inline constexpr const char* kMember = "T";         // "1" member, "0" not
}  // namespace column

// Game arithmetic runs in 64 bits; what is written back must fit the database's 32-bit number
// columns, and a result that would not fit is refused with one sentence, never wrapped.
inline bool FitsColumn(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}
inline constexpr const char* kTooMuchText = "数目太大，无法办理。";

class Characters {
 public:
  explicit Characters(Database& db) : db_(db) {}

  // The row of a character with the given columns ("*" for all); Eof when there is none.
  ResultSet Read(int id, std::initializer_list<std::string_view> columns);
  ResultSet ReadAll(int id);
  // The ID of the character of that name, or 0.
  int FindByName(std::string_view name);

  // Takes amount from a number column only if that much is there; false (nothing changed)
  // otherwise.
  bool Debit(int id, const char* number_column, long long amount);
  void Credit(int id, const char* number_column, long long amount);
  // Sets one column.
  void Set(int id, const char* column, const DbParam& value);

 private:
  Database& db_;
};

}  // namespace jade
