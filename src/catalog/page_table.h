// The game port's pages, GET and POST: each row names its page, the module file that holds
// its handler and what the dispatcher checks first.
#pragma once

#include "game/page_dispatch.h"

namespace jade {

extern const PageTables kGamePages;

}  // namespace jade
