// The lists and editors of the game's tables (characters, goods, arts, duel moves, animals).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "admin/admin_pages.h"

namespace jade {

// Rows on a page of every list.
inline constexpr int kAdminRowsPerPage = 15;

// First, previous, next and last page as links where there is somewhere to go, then the
// position. link makes one link from its target page and label; QueryLink's targets begin
// with query_start ("?" or "?Kind=...&").
using PagerLink = std::function<std::string(int target, const char* label)>;
std::string AdminPager(const PagerLink& link, int page, int pages, size_t count);
PagerLink QueryLink(const std::string& query_start);

// The character list (title, heading, rows of page, pager) of the characters meeting the
// condition ("C3=?") with its values.
std::string CharacterRows(Game& game, int page, const std::string& condition, const std::vector<DbParam>& values,
                          const std::string& query_start);

// The list of every character (GET); with the operator's condition TJ by post, on the
// operators' own connection and audited.
PageAnswer CharacterListPage(AdminCall& call);
PageAnswer CharacterQueryPage(AdminCall& call);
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
