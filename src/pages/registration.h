// Registering a character (Register.xsl), and the name rules that registration, renaming and
// a room's guests share.
#pragma once

#include <string>
#include <string_view>

#include "game/page_dispatch.h"

namespace jade {

PageAnswer RegisterPage(PageCall& call);

// The name rules of registration and renaming; "" when the name is acceptable.
std::string NameRuleRefusal(std::string_view name);

}  // namespace jade
