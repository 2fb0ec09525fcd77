#include "chat/slot_state.h"

namespace jade {

std::map<std::string, SlotStateText>& CarriedSlotStates() {
  static std::map<std::string, SlotStateText> carried;
  return carried;
}

std::string SlotStates::Pack(int slot) {
  std::string packed;
  for (const auto& [name, form] : CarriedSlotStates()) {
    if (Has(form.type)) packed += name + "=" + form.pack(*this, slot) + "\n";  // a text form holds no line end
  }
  return packed;
}

void SlotStates::Unpack(int slot, std::string_view packed) {
  while (!packed.empty()) {
    size_t end = packed.find('\n');
    std::string_view line = packed.substr(0, end);
    packed = end == std::string_view::npos ? std::string_view() : packed.substr(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto form = CarriedSlotStates().find(std::string(line.substr(0, eq)));
    if (form != CarriedSlotStates().end()) form->second.unpack(*this, slot, line.substr(eq + 1));
  }
}

}  // namespace jade
