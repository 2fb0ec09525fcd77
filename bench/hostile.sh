#!/usr/bin/env bash
# Hostile clients against the real server (make hostile). Ordinary players ask State.xsl at
# a fixed modest rate (HOSTILE_PLAYERS players, HOSTILE_RATE requests/s in all, for
# HOSTILE_SECONDS) and an honest account logs in every 2 s, first at rest, then during each
# attack, run one at a time:
#   slow-head      thousands of connections sending a request head a byte every 3 s
#   slow-head-one  the same from one address
#   slow-body      POSTs with a Content-Length whose body trickles in
#   big-body       huge Content-Length and chunked bodies sent flat out
#   full-body      bodies of the largest size allowed, posted back to back flat out
#   idle           10 000 connections that send nothing
#   idle-at-cap    the same against a server whose descriptor limit makes 10 000 too many
#   say-one        one visitor posting Say.xsl on 16 connections as fast as answered
#   say-many       300 visitors each posting as fast as answered
#   login          wrong-password logins from 127.0.0.2 as fast as answered
#   talk           100 visitors talking in a room, 2000-byte lines, as fast as it lets them (the
#                  stuck case without its stuck streams)
#   stuck          500 push streams with a tiny receive buffer that never read, while 100
#                  visitors talk in the room
# For each: what the server did (from the attacker's side and the server's log), the
# players' State.xsl p99 against the one at rest (target: at most 2x), failures of ordinary
# requests, the server's peak RSS and descriptors. The table goes to
# bench/results/<stamp>-hostile.md, the raw figures next to it (.jsonl).
#
# Environment: HOSTILE_ONLY="rest slow-head ..." (rest is always measured), HOSTILE_PORT
# (default 17100: the game port, rooms on the next three), HOSTILE_SECONDS (20),
# HOSTILE_RATE (200), HOSTILE_PLAYERS (8), HOSTILE_PROFILE=1 (a perf profile per attack).
set -euo pipefail

server=$(realpath "${1:?usage: bench/hostile.sh path/to/jade-server}")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$repo/bench"
stamp=$(date +%Y-%m-%d-%H%M%S)
results="$bench/results"
mkdir -p "$results"
raw="$results/$stamp-hostile.jsonl"
table="$results/$stamp-hostile.md"

all_cases="slow-head slow-head-one slow-body big-body full-body idle idle-at-cap say-one say-many login talk stuck"
only=" ${HOSTILE_ONLY:-$all_cases} "
port=${HOSTILE_PORT:-17100}
seconds=${HOSTILE_SECONDS:-20}
rate=${HOSTILE_RATE:-200}
players=${HOSTILE_PLAYERS:-8}
first_id=1001      # the players 1001.., the attackers' visitors from 2001
characters=3300    # every case in a room has characters of its own

say() { printf '%s\n' "$*" >&2; }
die() { say "hostile: $*"; exit 1; }
for tool in sqlite3 taskset awk; do command -v "$tool" >/dev/null || die "$tool is missing"; done

# Server on CPU 0, load on the other CPUs (as make bench does).
if [ "$(nproc)" -ge 2 ]; then
  server_pin=(taskset -c 0)
  load_pin=(taskset -c "1-$(($(nproc) - 1))")
  # The players' client is light. Next to the server, and ahead of it for the CPU, it is
  # neither starved by the kernel's work for a flood (on loopback most of a send is done
  # on the sender's CPU) nor by the server itself: its figures are the server's.
  probe_pin=(taskset -c "${HOSTILE_PROBE_CPU:-0}")
  [ "$(id -u)" = 0 ] && probe_pin=(nice -n -5 "${probe_pin[@]}")
else
  probe_pin=()
  server_pin=()
  load_pin=()
fi
source "$bench/common.sh"
raise_descriptor_limit

start_work hostile
forget_pid() {
  local p kept=()
  for p in "${started_pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  started_pids=("${kept[@]}")
}

# One field of a flat JSON object: a number, a string's text or an object's inside.
field() {  # json key
  sed -n -e "s/.*\"$2\":{\([^}]*\)}.*/\1/p" -e "t" -e "s/.*\"$2\":\"\([^\"]*\)\".*/\1/p" -e "t" \
    -e "s/.*\"$2\":\([-0-9.a-z]*\).*/\1/p" <<<"$1"
}

for p in "$port" $((port + 1)) $((port + 2)) $((port + 3)) $((port + 10)); do  # the rooms, the operators
  port_open "$p" && die "port $p is in use (set HOSTILE_PORT)"
done

find_client

# ----------------------------------------------------------------------------------------
# The site: the sample site with its default limits, room 1 large enough for the
# attackers' visitors, and characters logged in with known tokens.

copy_site
set_ini "$site/jade.ini" DSN "sqlite3://db=jade.db"
set_ini "$site/jade.ini" RoomSlots 1200
set_ini "$site/jade.ini" SqliteSynchronous NORMAL
# The clients' visitors stand for many players behind a few loopback addresses.
set_ini "$site/jade.ini" MaxEntriesPerAddress 100000
(cd "$site" && "$server" init-db >"$site/init-db.log" 2>&1) || { cat "$site/init-db.log" >&2; die "init-db failed"; }
LC_ALL=C awk -v first="$first_id" -v count="$characters" -f "$bench/characters.awk" | sqlite3 "$site/jade.db"

jade_pid=""
start_jade() {  # [descriptor limit]
  local limit=${1:-$hard}
  : >"$site/server.log"
  (cd "$site" && ulimit -n "$limit" && ulimit -Hn "$limit" &&
   exec "${server_pin[@]}" "$server" --headless --base-port "$port" >>"$site/server.log" 2>&1) &
  jade_pid=$!
  started_pids+=("$jade_pid")
  wait_port "$port"
  wait_port $((port + 3))
}
stop_jade() {
  kill "$jade_pid" 2>/dev/null || true
  wait "$jade_pid" 2>/dev/null || true
  forget_pid "$jade_pid"
  jade_pid=""
}

# The server's RSS (KiB) and descriptors every half second while a case runs.
sampler_pid=""
sample_start() {
  : >"$work/samples"
  (while kill -0 "$jade_pid" 2>/dev/null; do
     rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$jade_pid/status" 2>/dev/null || echo 0)
     fds=$(ls "/proc/$jade_pid/fd" 2>/dev/null | wc -l)
     echo "$rss $fds" >>"$work/samples"
     sleep 0.5
   done) &
  sampler_pid=$!
  started_pids+=("$sampler_pid")
}
sample_stop() {
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  forget_pid "$sampler_pid"
  awk 'BEGIN {r = 0; f = 0} {if ($1 > r) r = $1; if ($2 > f) f = $2} END {printf "%d %d\n", r, f}' "$work/samples"
}

perf_pid=""
profile_start() {
  [ "${HOSTILE_PROFILE:-0}" = 1 ] && command -v perf >/dev/null || return 0
  perf record -e cpu-clock -F 999 -p "$jade_pid" -o "$work/$1.perf" >/dev/null 2>&1 &
  perf_pid=$!
  profile_name=$1
}
profile_stop() {
  [ -n "$perf_pid" ] || return 0
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
  perf_pid=""
  perf report -i "$work/$profile_name.perf" --stdio --no-children --sort dso,sym 2>/dev/null |
    grep -v '^$' | grep -v '^#' | head -n 60 >"$results/$stamp-hostile-profile-$profile_name.txt" || true
}

# ----------------------------------------------------------------------------------------
# Cases

start_jade
account=$("$client" register --port "$port" --seed "$(date +%s)")
login_id=$(field "$account" id)
login_name=$(field "$account" name)

probe() {
  "${probe_pin[@]}" "$client" probe --port "$port" --first-id "$first_id" --players "$players" --rate "$rate" \
    --seconds "$seconds" --reuse "${HOSTILE_REUSE:-25}" --login-id "$login_id" --login-name "$login_name"
}

# attack arguments and the seconds it needs to build up before the players are timed
attack_args() {
  case $1 in
    slow-head) echo "--kind slow-head --connections 4000 --sources 40 --interval 3" ;;
    slow-head-one) echo "--kind slow-head --connections 2000 --source 127.0.0.3 --interval 3" ;;
    slow-body) echo "--kind slow-body --connections 2000 --sources 20 --interval 3" ;;
    big-body) echo "--kind big-body --connections 64 --sources 8 --variants 01" ;;
    full-body) echo "--kind big-body --connections 64 --sources 8 --variants 2" ;;
    idle | idle-at-cap) echo "--kind idle --connections 10000 --sources 100" ;;
    say-one) echo "--kind say --visitors 1 --posters 16 --first-id 2001 --room 1" ;;
    say-many) echo "--kind say --visitors 300 --posters 1 --first-id 2101 --room 1 --sources 10 --line-bytes 200" ;;
    login) echo "--kind login --connections 64 --source 127.0.0.2 --login-id $login_id --login-name $login_name" ;;
    talk) echo "--kind stuck --visitors 0 --talkers 100 --line-bytes 2000 --first-id 3101 --room 2 --sources 10" ;;
    stuck) echo "--kind stuck --visitors 500 --talkers 100 --line-bytes 2000 --rcvbuf 2048 --first-id 2501 --room 1 --sources 10" ;;
  esac
}
build_up() {
  case $1 in
    idle | idle-at-cap | talk | stuck) echo 10 ;;
    *) echo 5 ;;
  esac
}

declare -A probe_json attack_json peak notices alive
run_case() {  # name
  local name=$1 args up attack_pid
  say "case $name"
  if [ "$name" = idle-at-cap ]; then stop_jade; start_jade 4096; fi
  local log_before
  log_before=$(wc -l <"$site/server.log")
  sample_start
  if [ "$name" = rest ]; then
    probe_json[$name]=$(probe)
  else
    args=$(attack_args "$name")
    up=$(build_up "$name")
    # shellcheck disable=SC2086
    "${load_pin[@]}" "$client" attack --port "$port" $args --seconds $((seconds + up + 2)) >"$work/attack.json" \
      2>"$work/attack.err" &
    attack_pid=$!
    started_pids+=("$attack_pid")
    sleep "$up"
    profile_start "$name"
    probe_json[$name]=$(probe)
    profile_stop
    wait "$attack_pid" || true
    forget_pid "$attack_pid"
    attack_json[$name]=$(cat "$work/attack.json")
    [ -s "$work/attack.err" ] && say "  $(tr '\n' ' ' <"$work/attack.err")"
  fi
  peak[$name]=$(sample_stop)
  if kill -0 "$jade_pid" 2>/dev/null; then alive[$name]=yes; else alive[$name]=no; fi
  notices[$name]=$(tail -n +"$((log_before + 1))" "$site/server.log" | grep -E '上限|超过|关闭|拒绝' | sort | uniq -c |
                   sed 's/^ *//' | head -n 4 | tr '\n' ';' || true)
  printf '{"case":"%s","probe":%s,"attack":%s,"peak_rss_kb":%s,"peak_fds":%s,"alive":"%s"}\n' "$name" \
    "${probe_json[$name]}" "${attack_json[$name]:-null}" "${peak[$name]% *}" "${peak[$name]#* }" "${alive[$name]}" >>"$raw"
  say "  players: ${probe_json[$name]}"
  [ -n "${attack_json[$name]:-}" ] && say "  attack: ${attack_json[$name]}"
  if [ "${alive[$name]}" = no ]; then
    say "  the server died"; tail -n 5 "$site/server.log" >&2
    start_jade
  elif [ "$name" = idle-at-cap ]; then
    stop_jade; start_jade
  fi
  sleep 3  # what the attack left behind is closed before the next case
}

run_case rest
for name in $all_cases; do
  [[ $only == *" $name "* ]] && run_case "$name"
done
stop_jade

# ----------------------------------------------------------------------------------------
# The table

# What the server did, from the attacker's side.
did() {  # name
  local a=${attack_json[$1]:-}
  [ -n "$a" ] || { echo "-"; return; }
  f() { field "$a" "$1"; }
  local answers refused=""
  answers=$(f answers | tr -d '"')
  [ "$(f refused_at_connect)" != 0 ] && refused=", refused $(f refused_at_connect) at connect"
  case $1 in
    slow-head* | slow-body | idle | idle-at-cap)
      echo "closed $(f closed_by_server) of $(f opened) connections (p50 after $(f life_p50_s) s, max $(f life_max_s) s)$refused${answers:+, answers $answers}; at most $(f max_open) open at once" ;;
    big-body | full-body)
      echo "answers ${answers:-none}, each then closed ($(f closed_by_server) closes, p50 after $(f life_p50_s) s)$refused; $(($(f bytes_sent) / 1048576)) MiB sent" ;;
    say-*)
      echo "$(f accepted) lines taken, $(f too_fast) refused as too fast, $(f other) other; $(f streams) visitors, $(f stream_failures) streams lost" ;;
    login)
      echo "$(f throttled) answered with the lock-out, $(f accepted) wrong-password pages, $(f busy) busy$refused" ;;
    talk)
      echo "(control: the talk of the stuck case alone) $(f accepted) lines of 2000 bytes, $(f too_fast) refused as too fast; $(f stream_failures) streams lost" ;;
    stuck)
      echo "dropped $(f streams_dropped) of $(($(f streams) - 100)) never-reading streams at the send-queue limit ($(f stuck_still_open) still open); talkers: $(f accepted) lines, $(f stream_failures) streams lost" ;;
  esac
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
{
  commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
  echo "jade under hostile clients, $(date '+%Y-%m-%d %H:%M'), commit $commit; $(nproc) CPUs, server on CPU 0."
  echo "$players players ask State.xsl $rate times a second in all for $seconds s (keep-alive, reopened every 25"
  echo "requests; p99 timed from when each request was due) and an honest account logs in every 2 s."
  echo "The server runs with its default limits (descriptor limit $hard; 4096 for idle-at-cap)."
  echo
  echo "| Attack | What the server did | p99 at rest ms | p99 during ms | ratio | failed ordinary requests | honest login p99 ms | peak RSS MiB / fds | server log |"
  echo "|---|---|---|---|---|---|---|---|---|"
  rest_p99=$(field "${probe_json[rest]}" p99_ms)
  for name in rest $all_cases; do
    [ -n "${probe_json[$name]:-}" ] || continue
    p=${probe_json[$name]}
    p99=$(field "$p" p99_ms)
    r=$(ratio "$p99" "$rest_p99")
    fails="$(field "$p" failures) of $(field "$p" requests)"
    [ "$(field "$p" login_failures)" != 0 ] && fails="$fails, $(field "$p" login_failures) of $(field "$p" logins) logins"
    verdict=""
    [ "$name" != rest ] && verdict=$(awk -v x="$r" 'BEGIN { print (x + 0 <= 2) ? " (met)" : " (missed)" }')
    [ "${alive[$name]}" = no ] && verdict="$verdict, server died"
    printf '| %s | %s | %s | %s | %s%s | %s | %s | %s / %s | %s |\n' "$name" "$(did "$name")" "$rest_p99" "$p99" "$r" \
      "$verdict" "$fails" "$(field "$p" login_p99_ms)" "$((${peak[$name]% *} / 1024))" "${peak[$name]#* }" \
      "${notices[$name]:-}"
  done
  echo
  echo "Raw figures: bench/results/$stamp-hostile.jsonl"
} >"$table"
cat "$table"
