// The rooms' command words in the order they are compared: each row names its handler, the
// module file that holds it, its refusal rules and the columns of its session re-check.
#pragma once

#include <span>

#include "chat/commands.h"

namespace jade {

extern const std::span<const CommandRow> kCommandTable;

}  // namespace jade
