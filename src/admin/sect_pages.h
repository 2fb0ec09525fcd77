// The sects.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer SectListPage(AdminCall& call);
PageAnswer ManageSectPage(AdminCall& call);

}  // namespace jade
