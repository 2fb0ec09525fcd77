// SQL execution.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer SqlFormPage(AdminCall& call);
PageAnswer RunSqlPage(AdminCall& call);

// "W:5" when sql has the shape of an editor's statement (an update or delete of one record
// of an editor's table by its ID); "" otherwise.
std::string EditedRecord(std::string_view sql);

}  // namespace jade
