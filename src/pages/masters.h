// Masters, students and recruits: a master's students (Student.xsl) and expelling one
// (KaiChu.xsl), a student breaking with his master (PanShi.xsl), an introducer's recruits
// (LaRen.xsl) and the personal wage that students and recruits earn (PerGongZi.xsl).
#pragma once

#include <cstdint>
#include <string>

#include "game/page_dispatch.h"

namespace jade {

PageAnswer StudentsPage(PageCall& call);        // Student.xsl
PageAnswer ExpelStudentPage(PageCall& call);    // KaiChu.xsl
PageAnswer LeaveMasterPage(PageCall& call);     // PanShi.xsl
PageAnswer RecruitsPage(PageCall& call);        // LaRen.xsl
PageAnswer PersonalWagePage(PageCall& call);    // PerGongZi.xsl

// The experience of the free characters whose growth pays name's personal wage.
int64_t PersonalWageExperience(Game& game, const std::string& name);

}  // namespace jade
