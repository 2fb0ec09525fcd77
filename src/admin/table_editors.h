// The lists and editors of the game's tables (characters, goods, arts, duel moves, animals).
#pragma once

#include "admin/admin_pages.h"

namespace jade {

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
