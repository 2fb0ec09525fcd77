// What lies on a room's floor for anyone to pick up: the goods and raw materials a dead
// character drops (the silver is Room::GroundSilver). Zero and empty when the room starts.
#pragma once

#include <cstdint>
#include <string>

namespace jade {

struct Floor {
  std::string goods;  // entries of a comma and a goods ID, appended one after another
  int64_t beans = 0;  // 神豆 (Y.N3)
  int64_t meat = 0;   // 肉干 (Y.N10)
  int64_t ice = 0;    // 玄冰 (Y.N19)
  int64_t ore = 0;    // 矿石 (Y.N20)
  int64_t herbs = 0;  // 药材 (Y.N21)
  int64_t wood = 0;   // 木材 (Y.N22)
};

}  // namespace jade
