#!/usr/bin/env bash
# A long run of visitors (make soak): SOAK_VISITORS visitors spread over the sample site's
# rooms keep their push streams open for SOAK_SECONDS while some talk and others leave
# (half with 退出, half by just going away) and new ones enter. Every few seconds the
# server's RSS and open descriptors are sampled. At the end it reports:
#   - the RSS slope over the second half of the run (least squares, KiB per minute);
#   - the descriptors before the visitors came and after they all left;
#   - each room's visitor count as the room reports it (Info.xsl?A=0) against the streams
#     the client holds, while they are held and after they are closed.
# Exits non-zero when the slope is not flat (over SOAK_MAX_SLOPE KiB/min, default 256, and
# more than 5% of the RSS over the second half), descriptors are left open, or a room's
# count differs from the streams held. Results: bench/results/<stamp>-soak.md and
# -soak.samples (seconds, RSS KiB, descriptors).
#
# Environment: SOAK_SECONDS (3600), SOAK_VISITORS (10000), SOAK_TALK (lines/s, 6),
# SOAK_CHURN (visitors leaving per second, 10), SOAK_PORT (17200), SOAK_INTERVAL (5 s).
set -euo pipefail

server=$(realpath "${1:?usage: bench/soak.sh path/to/jade-server}")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$repo/bench"
stamp=$(date +%Y-%m-%d-%H%M%S)
results="$bench/results"
mkdir -p "$results"
table="$results/$stamp-soak.md"
samples="$results/$stamp-soak.samples"

seconds=${SOAK_SECONDS:-3600}
visitors=${SOAK_VISITORS:-10000}
talk=${SOAK_TALK:-6}
churn=${SOAK_CHURN:-10}
port=${SOAK_PORT:-17200}
interval=${SOAK_INTERVAL:-5}
max_slope=${SOAK_MAX_SLOPE:-256}
first_id=1001
characters=$((visitors + visitors / 5 + 1000))  # those who just went away wait for the sweep

say() { printf '%s\n' "$*" >&2; }
die() { say "soak: $*"; exit 1; }
for tool in sqlite3 awk; do command -v "$tool" >/dev/null || die "$tool is missing"; done

source "$bench/common.sh"
raise_descriptor_limit
[ $((visitors + 1000)) -le "$hard" ] || die "$visitors visitors need more than the $hard descriptors allowed"

start_work soak


find_client

# The sample site with its rooms made large enough, its limits as they are (the visitors
# come from many loopback addresses), and characters with known session tokens.
copy_site
rooms=$(sed -n 's/^Rooms=\([0-9]*\).*/\1/p' "$site/jade.ini")
rooms=${rooms:-3}
for p in "$port" $(seq $((port + 1)) $((port + rooms))) $((port + 10)); do  # the rooms, the operators
  port_open "$p" && die "port $p is in use (set SOAK_PORT)"
done
set_ini "$site/jade.ini" DSN "sqlite3://db=jade.db"
set_ini "$site/jade.ini" RoomSlots $((visitors / rooms + 300 > 200 ? visitors / rooms + 300 : 200))
set_ini "$site/jade.ini" SqliteSynchronous NORMAL
# The clients' visitors stand for many players behind a few loopback addresses.
set_ini "$site/jade.ini" MaxEntriesPerAddress 100000
(cd "$site" && "$server" init-db >"$site/init-db.log" 2>&1) || { cat "$site/init-db.log" >&2; die "init-db failed"; }
LC_ALL=C awk -v first="$first_id" -v count="$characters" -f "$bench/characters.awk" | sqlite3 "$site/jade.db"

(cd "$site" && exec nice -n 5 "$server" --headless --base-port "$port" >"$site/server.log" 2>&1) &
jade_pid=$!
started_pids+=("$jade_pid")
wait_port "$port"
wait_port $((port + rooms))
sleep 1

fds() { ls "/proc/$jade_pid/fd" | wc -l; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$jade_pid/status"; }
fds_start=$(fds)
rss_start=$(rss)

start=$(date +%s)
: >"$samples"
(while kill -0 "$jade_pid" 2>/dev/null; do
   echo "$(($(date +%s) - start)) $(rss) $(fds)" >>"$samples"
   sleep "$interval"
 done) &
sampler=$!
started_pids+=("$sampler")

say "soak: $visitors visitors in $rooms rooms for $seconds s (talk $talk lines/s, $churn leaving/s)"
client_status=0
nice -n 5 "$client" soak --port "$port" --rooms "$rooms" --visitors "$visitors" --characters "$characters" \
  --first-id "$first_id" --seconds "$seconds" --talk-per-s "$talk" --churn-per-s "$churn" --sources 200 \
  >"$work/soak.json" || client_status=$?
result=$(cat "$work/soak.json")
say "  $result"
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
sleep 2
alive=yes
kill -0 "$jade_pid" 2>/dev/null || alive=no
fds_end=0 rss_end=0
if [ $alive = yes ]; then fds_end=$(fds); rss_end=$(rss); fi

field() {  # json key
  sed -n -e "s/.*\"$2\":\(\[[^]]*\]\).*/\1/p" -e "t" -e "s/.*\"$2\":\"\([^\"]*\)\".*/\1/p" -e "t" \
    -e "s/.*\"$2\":\([-0-9.a-z]*\).*/\1/p" <<<"$1"
}

# The load phase is the samples after the set-up (the visitors all in) until the end of
# the run; the slope is taken over its second half.
setup=$(field "$result" setup_s)
setup=${setup%.*}
read -r slope mean span < <(awk -v from="${setup:-0}" -v secs="$seconds" '
  { t[NR] = $1; r[NR] = $2 }
  END {
    lo = from + secs / 2; hi = from + secs; n = 0
    for (i = 1; i <= NR; i++) if (t[i] >= lo && t[i] <= hi) { x[++n] = t[i] / 60; y[n] = r[i] }
    if (n < 3) { print 0, 0, 0; exit }
    for (i = 1; i <= n; i++) { sx += x[i]; sy += y[i] }
    mx = sx / n; my = sy / n
    for (i = 1; i <= n; i++) { sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2 }
    printf "%.1f %.0f %.2f\n", (sxx > 0 ? sxy / sxx : 0), my, x[n] - x[1]
  }' "$samples")

verdicts=()
slope_flat=$(awk -v s="$slope" -v m="$mean" -v d="$span" -v max="$max_slope" \
  'BEGIN { print (s <= max || s * d <= 0.05 * m) ? "yes" : "no" }')
[ "$slope_flat" = yes ] || verdicts+=("RSS grows")
[ $alive = yes ] || verdicts+=("the server died")
[ "$fds_end" -le "$fds_start" ] || verdicts+=("descriptors leak")
[ "$(field "$result" counts_match)" = true ] || verdicts+=("a room's count differs from the streams held")
[ "$(field "$result" empty_match)" = true ] || verdicts+=("slots stay taken after the streams closed")
[ $client_status = 0 ] || [ ${#verdicts[@]} -gt 0 ] || verdicts+=("the client failed")

{
  commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
  echo "jade soak, $(date '+%Y-%m-%d %H:%M'), commit $commit; $(nproc) CPUs."
  echo "$visitors visitors in $rooms rooms for $seconds s after a set-up of $(field "$result" setup_s) s: $talk lines/s,"
  echo "$churn visitors leaving a second (half with 退出, half by closing the stream) and as many entering."
  echo
  echo "| Measure | Value |"
  echo "|---|---|"
  echo "| RSS at start / after the set-up / end, MiB | $((rss_start / 1024)) / $(awk -v f="${setup:-0}" '$1 >= f {print int($2 / 1024); exit}' "$samples") / $((rss_end / 1024)) |"
  echo "| RSS slope, second half of the run (KiB/min) | $slope (mean $((mean / 1024)) MiB over $span min; flat: $slope_flat, limit $max_slope KiB/min or 5% of the RSS) |"
  echo "| descriptors before the visitors / after they left | $fds_start / $fds_end |"
  echo "| peak descriptors | $(awk '$3 > m {m = $3} END {print m + 0}' "$samples") |"
  echo "| streams held at the end, per room | $(field "$result" held_streams) |"
  echo "| the rooms' counts (Info.xsl?A=0) | $(field "$result" room_counts) (match: $(field "$result" counts_match)) |"
  echo "| the rooms' counts after every stream closed | $(field "$result" room_counts_after_close) (empty: $(field "$result" empty_match)) |"
  echo "| entries / leaving with 退出 / going away / lines | $(field "$result" entries) / $(field "$result" exits) / $(field "$result" drops) / $(field "$result" talk) |"
  echo "| refused entries / refused lines / streams the server ended | $(field "$result" entries_refused) / $(field "$result" talk_refused) / $(field "$result" streams_lost) |"
  echo "| the first refusal, if any | $(field "$result" error) |"
  echo "| verdict | ${verdicts[*]:-pass} |"
  echo
  echo "Samples (seconds, RSS KiB, descriptors): bench/results/$stamp-soak.samples"
} >"$table"
cat "$table"
[ ${#verdicts[@]} -eq 0 ]
