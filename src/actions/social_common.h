// What the social commands share: finding the visitor a command names, saying an outcome to
// the pair or the room, and the guard that turns an error into the operation's own sentence.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actions/social.h"
#include "chat/room.h"

namespace jade::social {

inline constexpr const char* kFight = "战斗";

int IdOf(const Visitor& v);

// The slot of the visitor the line names (d) who can take part: in the room, with a
// character of his own (no guest) and not the NPC robber; the speaker himself only when
// self_too.
std::optional<int> FindPartner(const CommandLine& line, bool self_too = false);

// A red, named refusal to the speaker, the target field being d.
std::string RefuseLine(const CommandLine& line, const std::string& text);

enum class Audience { kPair, kRoom };
// The outcome said by the speaker about the other slot (about nobody when other is -1): to
// the pair (with the watcher) or the room; a refusal or an error to the speaker alone.
void Announce(const CommandLine& line, int other, Audience to, const char* colour, const char* kind,
              const SocialOutcome& out, std::string_view extra = {});

// Runs op; an error is logged and becomes failure, for the actor alone.
SocialOutcome Guarded(Game& game, std::string_view what, const Visitor& actor, const char* failure,
                      const std::function<SocialOutcome()>& op);

inline SocialOutcome Refused(std::string text) { return {std::move(text), true}; }

}  // namespace jade::social
