// State a module keeps for each visitor slot of a room (a pending proposal, a fishing line,
// the equipment worn): made on first use, cleared by value when the slot is released, and
// carried along when its visitor moves to another room, so that no module needs a field of
// its own in Visitor. A move to a room of another process carries, as text, the states whose
// module registered a text form (CarriedInText); the others stay behind.
//
//   struct FishingLine { int64_t state = 0; };
//   room.SlotState<FishingLine>(slot).state = -1;
//   const bool kWornCarried = CarriedInText<WornEquipment>("worn", WornToText, WornFromText);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace jade {

class SlotStates;

// The text forms of the states that a move to another process carries, by name.
struct SlotStateText {
  std::type_index type;
  std::function<std::string(SlotStates&, int slot)> pack;
  std::function<void(SlotStates&, int slot, std::string_view text)> unpack;
};
std::map<std::string, SlotStateText>& CarriedSlotStates();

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
  // The slot's states that have a text form, as one text ("name=text" lines), and back.
  std::string Pack(int slot);
  void Unpack(int slot, std::string_view packed);
  bool Has(std::type_index type) const { return columns_.count(type) != 0; }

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

// Registers T's text form under name (once, at start: a namespace-scope constant).
template <typename T>
bool CarriedInText(const std::string& name, std::string (*to_text)(const T&), T (*from_text)(std::string_view)) {
  CarriedSlotStates().emplace(
      name, SlotStateText{std::type_index(typeid(T)),
                          [to_text](SlotStates& states, int slot) { return to_text(states.Of<T>(slot)); },
                          [from_text](SlotStates& states, int slot, std::string_view text) {
                            states.Of<T>(slot) = from_text(text);
                          }});
  return true;
}

}  // namespace jade
