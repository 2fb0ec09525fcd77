// State a module keeps for each visitor slot of a room (a pending proposal, a fishing line,
// the equipment worn): made on first use, cleared by value when the slot is released, and
// carried along when its visitor moves to another room, so that no module needs a field of
// its own in Visitor.
//
//   struct FishingLine { int64_t state = 0; };
//   room.SlotState<FishingLine>(slot).state = -1;
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace jade {

class SlotStates {
 public:
  explicit SlotStates(size_t slots) : slots_(slots) {}

  template <typename T>
  T& Of(int slot) {
    std::unique_ptr<Column>& column = columns_[std::type_index(typeid(T))];
    if (!column) column = std::make_unique<ColumnOf<T>>(slots_);
    return static_cast<ColumnOf<T>&>(*column).values.at(static_cast<size_t>(slot));
  }
  // Every module's state of the slot back to its default.
  void Release(int slot) {
    for (auto& [type, column] : columns_) column->Reset(slot);
  }
  // Every module's state of slot from, into slot to of another room's states.
  void CopyTo(SlotStates& other, int from, int to) const {
    for (const auto& [type, column] : columns_) column->CopyTo(other, from, to);
  }

 private:
  struct Column {
    virtual ~Column() = default;
    virtual void Reset(int slot) = 0;
    virtual void CopyTo(SlotStates& other, int from, int to) const = 0;
  };
  template <typename T>
  struct ColumnOf final : Column {
    explicit ColumnOf(size_t slots) : values(slots) {}
    void Reset(int slot) override { values.at(static_cast<size_t>(slot)) = T{}; }
    void CopyTo(SlotStates& other, int from, int to) const override {
      other.Of<T>(to) = values.at(static_cast<size_t>(from));
    }
    std::vector<T> values;
  };

  size_t slots_;
  std::unordered_map<std::type_index, std::unique_ptr<Column>> columns_;
};

}  // namespace jade
