#!/usr/bin/env bash
# One way of doing each job: the character table Y is written only by the character store
# (src/db); the operators' free SQL page runs what they type and is no writer of ours. A
# session is checked only by the dispatchers (the game pages', the rooms' commands) and the
# room entry, through the session module. Prints every place that does it another way and
# fails if there is one.
set -u
cd "$(dirname "$0")/../src" || exit 2
status=0
if grep -rniE "(update|insert[[:space:]]+into|delete[[:space:]]+from)[[:space:]]+Y\b" --include=*.cpp --include=*.h . |
   grep -v "^./db/"; then
  echo "one way: table Y is written above only through the character store (db/characters.h)"
  status=1
fi
# A line reaches a room's streams through the room's one sender (Room::Say); the core's
# broadcast is the only other caller of the low-level sends.
if grep -rnE "\bSendTo(Room|Slot|Pair)\(" --include=*.cpp --include=*.h . | grep -vE "^./(chat/room\.(cpp|h)|game/game\.cpp|game/game_room\.h):"; then
  echo "one way: a room is spoken to only through its sender (Room::Say)"
  status=1
fi
session_checkers=(./game/session.cpp ./game/page_dispatch.cpp ./chat/commands.cpp ./chat/room_requests.cpp ./chat/room_entry.cpp)
if grep -rnE "\b(CheckSession|CheckVisitorSession|SessionTokenMatches)\(" --include=*.cpp --include=*.h . |
   grep -vE "^($(IFS='|'; echo "${session_checkers[*]}")):" | grep -v "^./game/session.h:"; then
  echo "one way: a session is checked by the dispatchers and the room entry (${session_checkers[*]#./})"
  status=1
fi
if [ $status -eq 0 ]; then
  echo "one way: every write of table Y goes through the character store, every line through the room's sender,"
  echo "         every session check through a dispatcher"
fi
exit $status
