#!/usr/bin/env bash
# Runs one fuzz target of build-fuzz for SECONDS on a fresh copy of its seed corpus and
# prints one line: executions, coverage, and the finding if there was one (kept, with the
# log, in build-fuzz/TARGET/). Exits non-zero on a finding.
set -uo pipefail
target="$1" seconds="$2"
cd "$(dirname "$0")/.."
dir="$PWD/build-fuzz/$target"
rm -rf "$dir" && mkdir -p "$dir"
cp -r "fuzz/corpus/$target" "$dir/corpus"
options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$dir/")
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
nice "build-fuzz/cmake/$target-fuzzer" "${options[@]}" "$dir/corpus" > "$dir/fuzz.log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -n 1)
cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/fuzz.log" | tail -n 1)
finding=$(ls "$dir" | grep -E '^(crash|leak|timeout|oom)-' | head -n 1)
if [ $status -eq 0 ] && [ -z "$finding" ]; then
  echo "fuzz $target: ${runs:-?} runs in ${seconds}s, ${cov:-no coverage}, nothing found"
else
  echo "fuzz $target: FOUND ${finding:-a fault (exit $status)} after ${runs:-?} runs; see build-fuzz/$target/fuzz.log"
  grep -m 3 -E 'ERROR|runtime error|say-fuzzer:' "$dir/fuzz.log"
  exit 1
fi
