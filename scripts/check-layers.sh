#!/usr/bin/env bash
# The layers see only what is below them:
#   platform <- db <- http <- game <- pages <- chat <- actions <- catalog <- admin <- host
# (game is the core; the catalog names every module of the rules). Prints every include that
# points up and fails if there is one.
set -u
cd "$(dirname "$0")/../src" || exit 2
layers=(platform db http game pages chat actions catalog admin host)
status=0
for i in "${!layers[@]}"; do
  above=("${layers[@]:$((i + 1))}")
  [ ${#above[@]} -gt 0 ] || continue
  pattern=$(printf '|%s' "${above[@]}")
  if grep -rnE "#include \"(${pattern:1})/" "${layers[$i]}"; then status=1; fi
done
for dir in */; do
  dir=${dir%/}
  [[ " ${layers[*]} " == *" $dir "* ]] || { echo "src/$dir is no layer of this script"; status=1; }
done
if [ $status -eq 0 ]; then echo "layers: no include points up"; fi
exit $status
