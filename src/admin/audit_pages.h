// The operators' audit log as a page (Audit.xsl): newest first, filtered by operator, kind
// and day, paged like the other lists.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer AuditListPage(AdminCall& call);

}  // namespace jade
