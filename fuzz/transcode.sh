#!/usr/bin/env bash
# Copies src/ and the shared test helpers into OUT with every file turned into GB18030:
# clang keeps the bytes of a string literal as they are but cannot convert them itself
# (-fexec-charset takes only UTF-8), so the fuzz build compiles these copies, whose
# literals then hold the same bytes as in the gcc build. A copy newer than its file is
# current; a copy whose bytes did not change keeps its time, so the build sees nothing new.
set -euo pipefail
out="$1"
cd "$(dirname "$0")/.."
status=0
while IFS= read -r -d '' f; do
  dest="$out/$f"
  [ "$dest" -nt "$f" ] && continue
  mkdir -p "$(dirname "$dest")"
  iconv -f UTF-8 -t GB18030 "$f" > "$dest.new"
  # A character whose second byte is a backslash would escape what follows it.
  if [ "$(tr -cd '\\' < "$f" | wc -c)" != "$(tr -cd '\\' < "$dest.new" | wc -c)" ]; then
    echo "$f: a character turns into a backslash byte in GB18030" >&2
    status=1
  fi
  if cmp -s "$dest.new" "$dest"; then rm "$dest.new"; else mv "$dest.new" "$dest"; fi
done < <(find src fuzz tests/test_support.* tests/chat/chat_harness.* tests/e2e/server_process.* \
              \( -name '*.cpp' -o -name '*.h' -o -name '*.sql' \) -print0)
exit $status
