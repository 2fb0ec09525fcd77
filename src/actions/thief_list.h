// The recent thieves, shared by every room: the IDs of the last five 小偷 who stole
// successfully, oldest first. A catch removes the one caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>

namespace jade {

class ThiefList {
 public:
  static constexpr size_t kCapacity = 5;

  void Record(int id) {
    if (Contains(id)) return;
    ids_.push_back(id);
    if (ids_.size() > kCapacity) ids_.pop_front();
  }
  bool Contains(int id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }
  void Remove(int id) { std::erase(ids_, id); }
  const std::deque<int>& Ids() const { return ids_; }

 private:
  std::deque<int> ids_;
};

}  // namespace jade
