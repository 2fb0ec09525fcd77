// Detention (逮捕, 刑拘, 拘留, 禁闭): the officers' commands hand a visitor over to it.
#include "actions/detention.h"

#include <iterator>

#include "chat/commands.h"
#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kDetainFailure = "调用逮捕刑拘程序时出错。";

struct DetentionKind {
  const char* word;
  const char* state;     // Y.C11
  bool timed;            // locked for 0.2 days (Y.D2)
  const char* colour;
  const char* sentence;  // "%2被 sect %1" + sentence + reason, or nullptr for a place
  const char* place;     // "%2因 reason 被 sect %1关进了" + place + "，要5个小时才能出来。"
};

const DetentionKind kDetentionKinds[] = {
    {"逮捕", "狱", false, "Red", "关进了牢里。原因：", nullptr},
    {"拘留", "拘", true, "red", nullptr, "拘留所"},
    {"禁闭", "禁", true, "red", nullptr, "禁闭室"},
    {"刑拘", "刑", false, "Red", "刑事拘留了。原因：", nullptr},  // also any other word
};

const DetentionKind& DetentionOf(const std::string& word) {
  for (const DetentionKind& k : kDetentionKinds) {
    if (word == k.word) return k;
  }
  return kDetentionKinds[std::size(kDetentionKinds) - 1];
}

std::string DetentionText(const DetentionKind& k, const std::string& sect, const std::string& reason) {
  std::string body = k.place ? "%2因" + ScriptText(reason) + "被" + ScriptText(sect) + "%1关进了" + k.place +
                                   "，要5个小时才能出来。"
                             : "%2被" + ScriptText(sect) + "%1" + k.sentence + ScriptText(reason);
  return "<b>" + body + "</b>";
}

Outcome Detain(Room& room, Game& game, int os, int ts, const DetentionKind& k, const std::string& reason) {
  Visitor& officer = room.Slot(os);
  Visitor& target = room.Slot(ts);
  if (!target.Free()) {
    CharacterChange change = Characters(game.Db()).Change(target.ID);
    change.Set(column::kToken, officer.Name + k.word).Set(column::kState, k.state);
    if (k.timed) change.SetSql("D2=" + game.settings.Date + "+0.2");  // the operators' Date expression
    change.Run();
  }
  Outcome said{.text = DetentionText(k, officer.Sect, reason) + DelUserInText(target.Name),
               .colour = k.colour,
               .kind = k.word,
               .speaker = officer.Name,
               .target = target.Name};
  room.Say(said, ts);
  room.ReleaseSlot(ts);
  said.to = Audience::kRoom;
  return said;
}

}  // namespace

Outcome DetainVisitor(Room& room, Game& game, int officer_slot, int target_slot, const std::string& kind,
                      const std::string& reason) {
  Outcome out = Guarded(game, kind, room.Slot(officer_slot).ID, kDetainFailure,
                        [&] { return Detain(room, game, officer_slot, target_slot, DetentionOf(kind), reason); });
  if (out.failed) out = {.text = kDetainFailure, .to = Audience::kRoom, .colour = "Red", .kind = "错误"};
  return out;
}

}  // namespace jade
