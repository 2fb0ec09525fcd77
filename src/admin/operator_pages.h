// The operators' login, logout and password.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer AdminLoginPage(AdminCall& call);
PageAnswer AdminLogoutForm(AdminCall& call);
PageAnswer AdminLogoutPage(AdminCall& call);
PageAnswer ChangeAdminPasswordForm(AdminCall& call);
PageAnswer ChangeAdminPasswordPage(AdminCall& call);

}  // namespace jade
