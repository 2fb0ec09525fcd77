// The fixed tables that route commands and pages: every row must lead somewhere.
#include <gtest/gtest.h>

#include "admin/admin_pages.h"
#include "catalog/page_table.h"
#include "catalog/command_table.h"
#include "chat/commands.h"

namespace jade {
namespace {

TEST(Tables, EveryRowHasItsHandler) {
  for (const CommandRow& row : kCommandTable) EXPECT_NE(row.handler, nullptr) << "command row " << row.word;
  for (auto table : {kGamePages.get, kGamePages.post}) {
    for (const PageRow& row : table) EXPECT_NE(row.handler, nullptr) << "page row " << row.page;
  }
  for (auto table : {kAdminPagesGet, kAdminPagesPost}) {
    for (const AdminPageRow& row : table) EXPECT_NE(row.handler, nullptr) << "admin page row " << row.page;
  }
}

}  // namespace
}  // namespace jade
