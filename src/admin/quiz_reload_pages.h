// The automatic quiz and the reload of the settings.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer QuizAndReloadForm(AdminCall& call);
PageAnswer AutoQuizPage(AdminCall& call);
PageAnswer ReloadPage(AdminCall& call);

}  // namespace jade
