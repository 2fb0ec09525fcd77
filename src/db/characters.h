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
#include <utility>
#include <vector>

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

// One statement on table Y, built from named changes; every writer of the table uses it.
//
//   Characters(db).Change(id).Take(column::kSilver, fee).Set(column::kSpouse, kDivorced).Run()
//
// Add and Take change a number column by an amount in SQL, so that nothing read earlier is
// written back; the statement changes nothing (Run gives 0) when a result would leave the
// column's 32-bit range or, for Take, when less than the amount is there. Set writes a
// value. SetSql takes an assignment of our own ("N8=N8/2") or of the operators' settings
// (the Date expression, the Login formula, BiWuSQL); Where adds a condition.
class CharacterChange {
 public:
  CharacterChange(Database& db, std::string condition, std::vector<DbParam> params);
  CharacterChange& Add(const char* column, int64_t amount);
  CharacterChange& Take(const char* column, int64_t amount);
  CharacterChange& Set(const char* column, const DbParam& value);
  CharacterChange& Set(std::initializer_list<std::pair<const char*, DbParam>> values);
  // An entry at the end of an id list (C10, C20): "," + item.
  CharacterChange& Append(const char* list_column, std::string_view item);
  CharacterChange& SetSql(std::string_view assignment, std::initializer_list<DbParam> params = {});
  CharacterChange& Where(std::string_view condition, std::initializer_list<DbParam> params = {});
  // The rows changed.
  long long Run();

 private:
  Database& db_;
  std::string assignments_;
  std::vector<DbParam> assignment_params_;
  std::string conditions_;
  std::vector<DbParam> condition_params_;
};

class Characters {
 public:
  explicit Characters(Database& db) : db_(db) {}

  // The row of a character with the given columns ("*" for all); Eof when there is none.
  ResultSet Read(int id, std::initializer_list<std::string_view> columns);
  ResultSet ReadAll(int id);
  // The ID of the character of that name, or 0.
  int FindByName(std::string_view name);

  // A change of the character's row; of the rows that meet a condition ("C3=?").
  CharacterChange Change(int id);
  CharacterChange ChangeWhere(std::string_view condition, std::initializer_list<DbParam> params = {});
  CharacterChange ChangeWhere(std::string_view condition, std::vector<DbParam> params);
  // A new row with the given columns; values may be SQL of our own through SetSql-like text
  // in sql_values (one "?" per parameter, in column order).
  void Insert(std::string_view columns, std::string_view sql_values, std::initializer_list<DbParam> params);

  // Takes amount from a number column only if that much is there; false (nothing changed)
  // otherwise.
  bool Debit(int id, const char* number_column, long long amount);
  bool Credit(int id, const char* number_column, long long amount);  // false when it would not fit
  // Sets one column.
  void Set(int id, const char* column, const DbParam& value);

 private:
  Database& db_;
};

}  // namespace jade
