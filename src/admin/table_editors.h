// The lists and editors of the game's tables (characters, goods, arts, duel moves, animals).
#pragma once

#include <string>
#include <vector>

#include "admin/admin_pages.h"

namespace jade {

// Rows on a page of every list.
inline constexpr int kAdminRowsPerPage = 15;

// First, previous, next and last page as links where there is somewhere to go, then the
// position. query_start begins each link's target ("?" or "?TJ=...&").
std::string AdminPager(const std::string& query_start, int page, int pages, size_t count);

// The character list (title, heading, rows of page, pager) of the characters meeting the
// condition ("C3=?") with its values.
std::string CharacterRows(Game& game, int page, const std::string& condition, const std::vector<DbParam>& values,
                          const std::string& query_start);

PageAnswer CharacterListPage(AdminCall& call);
PageAnswer GoodsListPage(AdminCall& call);
PageAnswer ArtListPage(AdminCall& call);
PageAnswer DuelMoveListPage(AdminCall& call);
PageAnswer AnimalListPage(AdminCall& call);
PageAnswer CharacterEditorPage(AdminCall& call);
PageAnswer GoodsEditorPage(AdminCall& call);
PageAnswer ArtEditorPage(AdminCall& call);
PageAnswer DuelMoveEditorPage(AdminCall& call);
PageAnswer AnimalEditorPage(AdminCall& call);

}  // namespace jade
