// The game port's page tables, GET and POST, in the order in which they are tried.
#pragma once

#include <span>

#include "game/page_dispatch.h"

namespace jade {

extern const std::span<const PageRow> kGamePagesGet;
extern const std::span<const PageRow> kGamePagesPost;

}  // namespace jade
