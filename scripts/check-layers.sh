#!/usr/bin/env bash
# The layers see only what is below them: platform <- db <- http <- game (game, pages, chat,
# actions) <- admin <- host. Prints every include that points up and fails if there is one.
set -u
cd "$(dirname "$0")/../src" || exit 2
status=0
check() {  # layer, then the directories it must not include from
  local layer=$1; shift
  local pattern
  pattern=$(printf '|%s' "$@")
  if grep -rnE "#include \"(${pattern:1})/" "$layer"; then status=1; fi
}
check platform db http game pages chat actions admin host
check db http game pages chat actions admin host
check http game pages chat actions admin host
check game admin host
check pages admin host
check chat admin host
[ -d actions ] && check actions admin host
[ -d admin ] && check admin host
if [ $status -eq 0 ]; then echo "layers: no include points up"; fi
exit $status
