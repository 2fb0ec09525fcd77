#include "chat/traps.h"

#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"

namespace jade {

void Traps::OnEnter(Room& room, int slot, int character_id) {
  Game& game = room.GetGame();
  const std::string& name = room.Slot(slot).Name;
  if (trap_slot == slot + 1) {
    Characters(game.Db()).Change(character_id).Add(column::kInnerForce, -1000).Add(column::kLife, -1000).Run();
    room.Say({.text = "突然[轰]的一声，%2掉进了陷阱里……，等他爬出来的时候，样子狼狈极了。",
              .to = Audience::kRoom,
              .kind = "掉陷",
              .target = name});
    trap_slot = -1;
  }
  if (mine_slot == slot + 1) {
    Characters(game.Db()).Change(character_id).SetSql("N1=N1/2*3").SetSql("N2=N2/2*3").Run();
    room.Say({.text = "突然[轰]的一声，原来%2踩着了地雷……", .to = Audience::kRoom, .kind = "踩雷", .target = name});
    mine_slot = -1;
  }
}

}  // namespace jade
