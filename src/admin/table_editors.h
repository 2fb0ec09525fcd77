// The lists and editors of the game's tables (characters, goods, arts, duel moves, animals).
#pragma once

#include "admin/admin_pages.h"

namespace jade {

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
