// SQL execution.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer SqlFormPage(AdminCall& call);
PageAnswer RunSqlPage(AdminCall& call);

}  // namespace jade
