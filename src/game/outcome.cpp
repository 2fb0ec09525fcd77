#include "game/outcome.h"

#include "game/page_frame.h"

namespace jade {

std::string Fragment(const Clock& clock, const Outcome& o) {
  if (o.script) return o.text;
  return FormatSay(clock, ScriptText(o.colour), ScriptText(o.kind), ScriptText(o.speaker), ScriptText(o.qualifier),
                   ScriptText(o.target), o.text, ScriptText(o.extra));
}

Outcome Script(std::string fragment, Audience to) {
  Outcome o;
  o.text = std::move(fragment);
  o.to = to;
  o.script = true;
  return o;
}

Outcome Done(std::string text) { return {.text = std::move(text), .to = Audience::kRoom}; }

Outcome Refused(std::string text) { return {.text = std::move(text), .to = Audience::kSpeaker}; }

}  // namespace jade
