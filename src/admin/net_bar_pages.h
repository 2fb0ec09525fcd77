// The allied net bars.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer NetBarListPage(AdminCall& call);
PageAnswer ManageNetBarPage(AdminCall& call);

}  // namespace jade
