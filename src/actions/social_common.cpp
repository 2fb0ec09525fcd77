#include "actions/social_common.h"

namespace jade::social {

std::optional<int> FindPartner(const CommandLine& l, bool self_too) {
  std::optional<int> found = l.TargetSlot();
  if (!found || (*found == l.slot && !self_too)) return std::nullopt;
  const Visitor& v = l.room.Slot(*found);
  if (v.ID <= 0 || v.IsRobber) return std::nullopt;  // nobody to write a relation to
  return found;
}

bool NoPartner(const CommandLine& l) { return !FindPartner(l); }

Outcome RefuseLine(const CommandLine& l, const std::string& text) { return Refuse(l, "red", true, text, l.d); }

Outcome Announce(const CommandLine& l, int other, Audience to, const char* colour, const char* kind, Outcome out,
                 std::string_view extra) {
  std::string target = other >= 0 ? l.room.Slot(other).Name : "";
  out = Announced(std::move(out), colour, kind, {l.Speaker().Name, target}, to, other);
  if (out.to != Audience::kSpeaker) out.extra = extra;
  return out;
}

Engagement& EngagementOf(Room& room, int slot) { return room.SlotState<Engagement>(slot); }

}  // namespace jade::social
