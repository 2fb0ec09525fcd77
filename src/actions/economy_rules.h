// Rules the bank and the workshops share. Game arithmetic runs in 64 bits; what is written
// back must fit the database's 32-bit number columns, and a result that would not fit is
// refused with one sentence, never wrapped.
#pragma once

#include <cstdint>
#include <limits>

#include "db/characters.h"
#include "game/settings.h"

namespace jade {

inline bool FitsColumn(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

inline constexpr const char* kTooMuchText = "数目太大，无法办理。";

// Loans, professions and gathering by web page are for members, unless the site has none.
inline bool MayUseMemberServices(const Settings& settings, const ResultSet& row) {
  return row.Text(column::kMember) == "1" || !settings.Member;
}

}  // namespace jade
