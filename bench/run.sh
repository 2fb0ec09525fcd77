#!/usr/bin/env bash
# Benchmarks our server side by side with its peers, on loopback only (make bench):
#   static   - a 2 KB picture and a 100 KB file, ours and nginx (one worker, sendfile,
#              keep-alive), loaded by wrk: requests/s and p99;
#   pages    - State.xsl for logged-in characters on SQLite and on PostgreSQL, against our
#              own static rate;
#   fanout   - visitors with open Connect.xsl streams against nginx + nchan subscribers, driven
#              by bench/fanout_client.cpp: post -> last receiver (p50, p99), lines/s per room,
#              RSS per open stream; and against the floor (bench/floor_server.cpp), which
#              does nothing but send the line to each socket in one loop: the machine's limit;
#              first bench/wake_probe.cpp times how long the machine takes to wake CPU 0;
#   resume   - a share of the visitors in three rooms lose their streams while every room
#              posts lines, then open them again naming their last line: missed lines
#              replayed per second, reopen -> last missed line against a plain reopen, and
#              what the rooms' rings of lines cost a visitor (the heap the server counts for
#              them on its metrics page: RSS differences between runs drown a few KiB);
#   mixed    - the rooms fanning out lines (BENCH_MIXED_VISITORS in 3 rooms, BENCH_WINDOW in
#              flight per room) while bench/pages_client.cpp loads State.xsl, the market list and
#              a bank deposit at BENCH_PAGE_RATE a second, on SQLite and on PostgreSQL: each
#              p99 together against the same p99 alone;
#   login    - an honest login's latency (p50, p99) while 127.0.0.2 floods wrong-password
#              logins or registrations, and while 25 addresses (127.0.0.2 to .26, three
#              connections each) flood registrations, against the same login at rest
#              (bench/login_client.cpp); the site's one-registration-per-address rule
#              (Register) is off, so that the password queue's order alone holds the line;
#   announce - an officer's notice (通告) for every room, posted in room 1 while visitors
#              listen in rooms 1 to 3 (bench/fanout_client.cpp --announce), on PostgreSQL:
#              post -> last visitor (p50, p99) with one process serving everything, against
#              two (game,admin,1 and 2,3, each on a CPU of its own) where the line reaches
#              rooms 2 and 3 through the database's NOTIFY.
# Every server is started and stopped here. Raw figures: bench/results/<stamp>.jsonl; the
# table of ratios (ours / peer's) is printed and kept in bench/results/<stamp>.md.
#
# Environment: BENCH_QUICK=1 (small sizes, short runs), BENCH_ONLY="static pages fanout resume mixed login announce",
# BENCH_ROUNDS (turns of ours and the peer), BENCH_SECONDS (per measured run),
# BENCH_FANOUT="visitors:rooms ...", BENCH_ANNOUNCE_VISITORS, BENCH_CONNECTIONS (wrk), BENCH_WINDOW (lines in flight
# per room), BENCH_LATENCY_LINES, BENCH_LOGINS (timed logins per run), BENCH_PORT (first of the ports used), BENCH_PROFILE=1
# (a perf profile of our server per run, next to the results).
set -euo pipefail

server=$(realpath "${1:?usage: bench/run.sh path/to/jade-server}")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$repo/bench"
stamp=$(date +%Y-%m-%d-%H%M%S)
results="$bench/results"
mkdir -p "$results"
raw="$results/$stamp.jsonl"
table="$results/$stamp.md"

if [ "${BENCH_QUICK:-0}" = 1 ]; then
  rounds=${BENCH_ROUNDS:-1}
  fanout_rounds=${BENCH_ROUNDS:-1}
  mixed_rounds=${BENCH_ROUNDS:-1}
  wrk_secs=${BENCH_SECONDS:-3}
  busy_secs=${BENCH_SECONDS:-3}
  fanout=${BENCH_FANOUT:-"1000:3 2000:1"}
  latency_lines=${BENCH_LATENCY_LINES:-40}
  resume_visitors=${BENCH_RESUME_VISITORS:-1000}
  mixed_visitors=${BENCH_MIXED_VISITORS:-1000}
  mixed_secs=${BENCH_SECONDS:-5}
  announce_visitors=${BENCH_ANNOUNCE_VISITORS:-300}
else
  rounds=${BENCH_ROUNDS:-3}
  fanout_rounds=${BENCH_ROUNDS:-3}   # ours against nchan: two rounds out of three
  mixed_rounds=${BENCH_ROUNDS:-2}
  wrk_secs=${BENCH_SECONDS:-5}
  busy_secs=${BENCH_SECONDS:-10}
  fanout=${BENCH_FANOUT:-"1000:3 5000:3 10000:3 2000:1"}
  latency_lines=${BENCH_LATENCY_LINES:-200}
  resume_visitors=${BENCH_RESUME_VISITORS:-10000}
  mixed_visitors=${BENCH_MIXED_VISITORS:-5000}
  mixed_secs=${BENCH_SECONDS:-30}
  announce_visitors=${BENCH_ANNOUNCE_VISITORS:-3000}
fi
page_rate=${BENCH_PAGE_RATE:-300}
only=" ${BENCH_ONLY:-static pages fanout resume mixed login announce} "
logins=${BENCH_LOGINS:-50}
connections=${BENCH_CONNECTIONS:-50}
window=${BENCH_WINDOW:-8}
port=${BENCH_PORT:-17000}   # ours: port, rooms port+1..port+20, administration port+25; nginx: port+30; floor: port+31;
                            # the second process of the announcements: rooms port+42, port+43
nginx_port=$((port + 30))
floor_port=$((port + 31))
state_characters=3000       # "a few thousand" characters for State.xsl
first_id=1001

say() { printf '%s\n' "$*" >&2; }
die() { say "bench: $*"; exit 1; }

selected() { [[ $only == *" $1 "* ]]; }
need() {
  local tool
  for tool; do command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh bench)"; done
}
need sqlite3 taskset timeout awk
if selected static || selected pages; then need wrk; fi
if selected static || selected fanout; then
  need nginx
  nchan_module=$(ls /usr/lib/nginx/modules/ngx_nchan_module.so /usr/share/nginx/modules/ngx_nchan_module.so 2>/dev/null |
                 head -n 1 || true)
  [ -n "$nchan_module" ] || die "the nchan module is missing (libnginx-mod-nchan)"
fi

# The server under test (and its database) on one CPU, the load on the others, so that the
# single-threaded server and one nginx worker meet the same conditions.
ncpu=$(nproc)
if [ "$ncpu" -ge 2 ]; then
  server_pin=(taskset -c 0)
  load_pin=(taskset -c "1-$((ncpu - 1))")
  wrk_threads=$((ncpu - 1 > 4 ? 4 : ncpu - 1))
  placement="server on CPU 0, load on CPUs 1-$((ncpu - 1))"
else
  server_pin=()
  load_pin=()
  wrk_threads=1
  placement="one CPU shared by server and load"
fi

# Every visitor is a socket on both sides.
hard=$(ulimit -Hn)
[ "$hard" = unlimited ] && hard=1048576
fds=$((hard < 65536 ? hard : 65536))
ulimit -n "$fds"

work=$(mktemp -d /tmp/jade-bench.XXXXXX)
started_pids=()
cleanup() {
  local p
  for p in "${started_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
forget_pid() {
  local p kept=()
  for p in "${started_pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  started_pids=("${kept[@]}")
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_port() {
  local i
  for i in $(seq 150); do port_open "$1" && return 0; sleep 0.1; done
  die "nothing listens on port $1"
}
for p in "$port" $((port + 1)) $((port + 2)) $((port + 3)) "$nginx_port" "$floor_port" $((port + 42)) $((port + 43)); do
  port_open "$p" && die "port $p is in use (set BENCH_PORT)"
done

# ----------------------------------------------------------------------------------------
# The load client

# The load clients, from the build next to the server or built here.
load_client() {  # name source
  local built
  built="$(dirname "$server")/$1"
  if [ -x "$built" ]; then printf '%s\n' "$built"; return; fi
  g++ -std=c++20 -O2 -pthread -o "$work/$1" "$bench/$2" || die "cannot build $1"
  printf '%s\n' "$work/$1"
}
if selected fanout || selected resume || selected announce; then client=$(load_client fanout-client fanout_client.cpp); fi
if selected fanout; then
  floor_server=$(load_client floor-server floor_server.cpp)
  wake_probe=$(load_client wake-probe wake_probe.cpp)
fi
if selected login; then login_client=$(load_client login-client login_client.cpp); fi
if selected mixed; then
  client=$(load_client fanout-client fanout_client.cpp)
  pages_client=$(load_client pages-client pages_client.cpp)
fi

# ----------------------------------------------------------------------------------------
# The site: the sample site with the limits raised for one address opening thousands of
# connections, a picture and a 100 KB file, and characters logged in with known tokens.

max_visitors=0
max_per_room=0
rooms=3
sizes=$fanout
selected resume && sizes+=" $resume_visitors:3"
selected mixed && sizes+=" $mixed_visitors:3"
selected announce && sizes+=" $announce_visitors:3"
for s in $sizes; do
  v=${s%%:*} r=${s##*:}
  [ "$r" -ge 1 ] && [ "$r" -le 20 ] || die "BENCH_FANOUT: 1 to 20 rooms, not $r"
  [ "$v" -gt "$max_visitors" ] && max_visitors=$v
  [ "$r" -gt "$rooms" ] && rooms=$r
  [ $(((v + r - 1) / r)) -gt "$max_per_room" ] && max_per_room=$(((v + r - 1) / r))
done
characters=$((max_visitors > state_characters ? max_visitors : state_characters))

set_ini() {  # file key value: in [System]
  if grep -q "^$2=" "$1"; then sed -i "s|^$2=.*|$2=$3|" "$1"; else sed -i "/^\[System\]/a $2=$3" "$1"; fi
}

make_site() {  # dir dsn
  cp -r "$repo/site" "$1"
  rm -f "$1"/jade.db* "$1"/logs/*.log
  set_ini "$1/jade.ini" DSN "$2"
  set_ini "$1/jade.ini" Rooms "$rooms"
  set_ini "$1/jade.ini" RoomSlots $((max_per_room + 3 > 200 ? max_per_room + 3 : 200))
  set_ini "$1/jade.ini" MaxConnectionsPerAddress 100000
  set_ini "$1/jade.ini" IdleTimeout 3600
  # The clients connect everybody first and enter them 200 at a time: at 10 000 the last
  # wait longer than a real browser would before its first request.
  set_ini "$1/jade.ini" RequestHeadTimeout 600
  set_ini "$1/jade.ini" MaxSendQueue 67108864
  set_ini "$1/jade.ini" AdminPort 5075  # moved with the game port: port+25
  # Only the entries write; the figures measured are reads and pushes.
  set_ini "$1/jade.ini" SqliteSynchronous NORMAL
  # The login floods register from few addresses; the visitors all enter from one.
  set_ini "$1/jade.ini" Register 0
  set_ini "$1/jade.ini" MaxEntriesPerAddress 100000
  head -c 2048 /dev/urandom >"$1/www/face.gif"
  head -c 102400 /dev/urandom >"$1/www/file100k.bin"
  (cd "$1" && "$server" init-db >"$1/init-db.log" 2>&1) || { cat "$1/init-db.log" >&2; die "init-db failed"; }
}

character_sql() { LC_ALL=C awk -v first="$first_id" -v count="$characters" -f "$bench/characters.awk"; }

site="$work/site"
make_site "$site" "sqlite3://db=jade.db"
character_sql | sqlite3 "$site/jade.db"

# ----------------------------------------------------------------------------------------
# Servers

jade_pid=""
start_jade() {  # site dir [unpinned: on every CPU, for the threads of the password work]
  local pin=("${server_pin[@]}")
  [ "${2:-}" = unpinned ] && pin=()
  (cd "$1" && exec "${pin[@]}" "$server" --headless --base-port "$port" >"$1/server.log" 2>&1) &
  jade_pid=$!
  started_pids+=("$jade_pid")
  wait_port "$port"
  wait_port $((port + rooms))
}
stop_jade() {
  kill "$jade_pid" 2>/dev/null || true
  wait "$jade_pid" 2>/dev/null || true
  forget_pid "$jade_pid"
  jade_pid=""
}

nginx_pid="" nginx_worker=""
start_nginx() {
  local d="$work/nginx"
  rm -rf "$d"
  mkdir -p "$d"
  cat >"$d/nginx.conf" <<EOF
load_module $nchan_module;
worker_processes 1;
worker_rlimit_nofile $fds;
pid $d/nginx.pid;
error_log $d/error.log warn;
user root;
events { worker_connections $((fds - 100)); multi_accept on; }
http {
  access_log off;
  client_body_temp_path $d/body;
  proxy_temp_path $d/proxy;
  fastcgi_temp_path $d/fastcgi;
  uwsgi_temp_path $d/uwsgi;
  scgi_temp_path $d/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 3600s;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port backlog=4096;
    root $site/www;
    location = /pub {
      nchan_publisher;
      nchan_channel_id \$arg_id;
      nchan_message_buffer_length 16;
      nchan_message_timeout 60s;
    }
    location = /sub {
      nchan_subscriber http-raw-stream;
      nchan_channel_id \$arg_id;
      nchan_subscriber_first_message newest;
    }
  }
}
EOF
  (exec "${server_pin[@]}" nginx -p "$d" -c "$d/nginx.conf" -e "$d/error.log" -g 'daemon off;' >"$d/out.log" 2>&1) &
  nginx_pid=$!
  started_pids+=("$nginx_pid")
  wait_port "$nginx_port"
  nginx_worker=""
  local p i
  for i in $(seq 50); do
    for p in /proc/[0-9]*; do
      if [ "$(awk '{print $4}' "$p/stat" 2>/dev/null)" = "$nginx_pid" ]; then nginx_worker=${p#/proc/}; fi
    done
    [ -n "$nginx_worker" ] && break
    sleep 0.1
  done
  [ -n "$nginx_worker" ] || die "no nginx worker"
}
stop_nginx() {
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  forget_pid "$nginx_pid"
  nginx_pid=""
}

# ----------------------------------------------------------------------------------------
# Profiles of our server (BENCH_PROFILE=1)

perf_pid=""
profile_start() {  # name
  [ "${BENCH_PROFILE:-0}" = 1 ] && command -v perf >/dev/null || return 0
  perf record -e cpu-clock -F 999 -p "$jade_pid" -o "$work/$1.perf" >/dev/null 2>&1 &
  perf_pid=$!
  profile_name=$1
  sleep 0.3
}
profile_stop() {
  [ -n "$perf_pid" ] || return 0
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
  perf_pid=""
  perf report -i "$work/$profile_name.perf" --stdio --no-children --sort dso,sym 2>/dev/null |
    grep -v '^$' | head -n 70 >"$results/$stamp-profile-$profile_name.txt" || true
}

# ----------------------------------------------------------------------------------------
# Measurements

declare -A res
record() {  # json line; every numeric field is added to the figures of bench/server/key
  printf '%s\n' "$1" >>"$raw"
  local bench_name server_name pair key value numbers
  bench_name=$(sed -n 's/.*"bench":"\([^"]*\)".*/\1/p' <<<"$1")
  server_name=$(sed -n 's/.*"server":"\([^"]*\)".*/\1/p' <<<"$1")
  numbers=$(sed 's/,"error":"[^"]*"//' <<<"$1" | tr -d '{}"' | tr ',' ' ' | tr ':' '=')
  for pair in $numbers; do
    key=${pair%%=*} value=${pair#*=}
    res["$bench_name/$server_name/$key"]="${res[$bench_name/$server_name/$key]:-} $value"
  done
}
# The median of the figures recorded under a key ("" when none).
get() {
  awk -v list="${res[$1]:-}" 'BEGIN {
    n = split(list, v, " ")
    if (n == 0) exit
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}

# Rounds in which ours was at most the peer's, paired round by round: "won rounds".
rounds_within() {  # key of ours, key of the peer
  awk -v a="${res[$1]:-}" -v b="${res[$2]:-}" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " "); if (m < n) n = m
    for (i = 1; i <= n; i++) if (x[i] + 0 <= y[i] + 0) w++
    print w + 0, n }'
}

ms_of() {
  awk -v v="$1" 'BEGIN {
    if (v ~ /us$/) { sub(/us$/, "", v); print v / 1000 }
    else if (v ~ /ms$/) { sub(/ms$/, "", v); print v + 0 }
    else if (v ~ /s$/) { sub(/s$/, "", v); print v * 1000 }
    else print 0 }'
}

run_wrk() {  # bench server round url [wrk script [its arguments]]
  local name=$1 who=$2 round=$3 url=$4 out rps p50 p99 errors
  local script=() script_args=()
  [ $# -gt 4 ] && script=(-s "$5") && script_args=(-- "${@:6}")
  "${load_pin[@]}" timeout 30 wrk -t"$wrk_threads" -c"$connections" -d1s "${script[@]}" "$url" "${script_args[@]}" \
    >/dev/null
  out=$("${load_pin[@]}" timeout $((wrk_secs + 30)) wrk -t"$wrk_threads" -c"$connections" -d"${wrk_secs}s" --latency \
        "${script[@]}" "$url" "${script_args[@]}")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p50=$(ms_of "$(awk '$1 == "50%" {print $2}' <<<"$out")")
  p99=$(ms_of "$(awk '$1 == "99%" {print $2}' <<<"$out")")
  errors=$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(/[^0-9 ]/, " "); for (i = 1; i <= NF; i++) n += $i} END {print n + 0}' <<<"$out")
  record "{\"bench\":\"$name\",\"server\":\"$who\",\"round\":$round,\"rps\":${rps:-0},\"p50_ms\":$p50,\"p99_ms\":$p99,\"errors\":$errors,\"connections\":$connections,\"seconds\":$wrk_secs}"
  say "  $name $who: ${rps:-0} requests/s, p99 ${p99} ms"
}

# The status sheet of the first character, to check that State.xsl answers a logged-in page.
check_state_page() {
  local answer
  answer=$(exec 3<>"/dev/tcp/127.0.0.1/$port"
           printf 'GET /State.xsl HTTP/1.1\r\nHost: b\r\nCookie: ID=%d; Rnd=%d\r\n\r\n' "$first_id" $((100000000 + first_id)) >&3
           { timeout 1 cat <&3 || true; } | head -c 3000 | tr -d "\\0")
  grep -q '<td width=130>' <<<"$answer" || die "State.xsl does not show the status sheet: ${answer:0:300}"
}

# PostgreSQL: a private cluster on the server's CPU, held open until the hold file goes; its
# site is $pg_site, with the characters. False when PostgreSQL is not installed.
pg_start() {
  [ -x "$repo/scripts/with-postgres.sh" ] && ls -d /usr/lib/postgresql/*/bin >/dev/null 2>&1 || return 1
  rm -f "$work/pg.dsn"
  touch "$work/pg.hold"
  "${server_pin[@]}" "$repo/scripts/with-postgres.sh" bash -c \
    'printf "%s" "$JADE_TEST_PG" >"$1.tmp" && mv "$1.tmp" "$1"; while [ -e "$2" ]; do sleep 0.2; done' \
    _ "$work/pg.dsn" "$work/pg.hold" >"$work/pg.log" 2>&1 &
  pg_holder=$!
  started_pids+=("$pg_holder")
  for _ in $(seq 300); do [ -s "$work/pg.dsn" ] && break; sleep 0.2; done
  [ -s "$work/pg.dsn" ] || { cat "$work/pg.log" >&2; die "PostgreSQL did not start"; }
  dsn=$(cat "$work/pg.dsn")
  pg_site="$work/site-pg"
  rm -rf "$pg_site"
  make_site "$pg_site" "$dsn"
  pg_port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$dsn")
  character_sql | psql -q -h 127.0.0.1 -p "$pg_port" -U jade -d postgres >/dev/null
}
pg_stop() {
  rm -f "$work/pg.hold"
  wait "$pg_holder" 2>/dev/null || true
  forget_pid "$pg_holder"
}
# SQL on the characters of a site's database.
site_sql() {  # site sql
  if [ "$1" = "${pg_site:-}" ]; then psql -q -h 127.0.0.1 -p "$pg_port" -U jade -d postgres -c "$2" >/dev/null
  else sqlite3 "$1/jade.db" "$2"; fi
}

# This kind of machine drifts (shared CPUs): ours and the peer take turns, round after
# round, and the table shows medians.
if [[ $only == *" static "* ]]; then
  say "static files ($rounds rounds of $wrk_secs s, $connections connections)"
  start_jade "$site"
  start_nginx
  for round in $(seq "$rounds"); do
    profile_start static-2k
    run_wrk static-2k jade "$round" "http://127.0.0.1:$port/face.gif"
    profile_stop
    run_wrk static-2k nginx "$round" "http://127.0.0.1:$nginx_port/face.gif"
    profile_start static-100k
    run_wrk static-100k jade "$round" "http://127.0.0.1:$port/file100k.bin"
    profile_stop
    run_wrk static-100k nginx "$round" "http://127.0.0.1:$nginx_port/file100k.bin"
  done
  stop_nginx
  stop_jade
fi

if [[ $only == *" pages "* ]]; then
  # Each State.xsl run is paired with a static run of the same server just before it.
  say "State.xsl ($state_characters characters, $rounds rounds)"
  start_jade "$site"
  check_state_page
  for round in $(seq "$rounds"); do
    run_wrk static-2k-sqlite jade "$round" "http://127.0.0.1:$port/face.gif"
    profile_start state-sqlite
    run_wrk state-sqlite jade "$round" "http://127.0.0.1:$port/State.xsl" "$bench/state.lua" "$first_id" "$state_characters"
    profile_stop
  done
  stop_jade

  if pg_start; then
    start_jade "$pg_site"
    check_state_page
    for round in $(seq "$rounds"); do
      run_wrk static-2k-postgresql jade "$round" "http://127.0.0.1:$port/face.gif"
      profile_start state-postgresql
      run_wrk state-postgresql jade "$round" "http://127.0.0.1:$port/State.xsl" "$bench/state.lua" "$first_id" \
        "$state_characters"
      profile_stop
    done
    stop_jade
    pg_stop
  else
    say "  PostgreSQL is not installed; State.xsl on PostgreSQL skipped"
  fi
fi

if [[ $only == *" fanout "* ]]; then
  # The machine's own wake-up time, with nothing else running: a fan-out's tail cannot be
  # shorter than the wait of a server that sleeps between posts.
  if [ ${#server_pin[@]} -gt 0 ] && line=$("$wake_probe" --server-cpu 0 --load-cpu 1 --seconds 20); then
    record "{\"bench\":\"wake\",\"server\":\"machine\",\"round\":1,${line#\{}"
    say "wake-ups of CPU 0 from CPU 1, nothing else running: $line"
  fi
  for s in $fanout; do
    v=${s%%:*} r=${s##*:}
    name="fanout-$v-$r"
    if [ $((v + 200)) -gt "$fds" ]; then
      say "  $name skipped: $fds file descriptors allowed"
      continue
    fi
    say "push fan-out: $v visitors in $r room(s), $fanout_rounds round(s)"
    common=(--rooms "$r" --visitors "$v" --latency-lines "$latency_lines" --seconds "$busy_secs" --window "$window"
            --deadline 600)
    [ ${#server_pin[@]} -gt 0 ] && common+=(--cpu 0)
    for round in $(seq "$fanout_rounds"); do
      sqlite3 "$site/jade.db" "update Y set N11=0"
      start_jade "$site"
      profile_start "$name"
      if line=$("${load_pin[@]}" timeout 700 "$client" --mode jade --port "$port" --first-id "$first_id" \
                --pid "$jade_pid" "${common[@]}"); then :; else say "  our run failed: $line"; tail -n 5 "$site/server.log" >&2; fi
      profile_stop
      stop_jade
      [ -n "$line" ] && record "{\"bench\":\"$name\",\"server\":\"jade\",\"round\":$round,${line#\{}"
      start_nginx
      if line=$("${load_pin[@]}" timeout 700 "$client" --mode nchan --port "$nginx_port" --pid "$nginx_worker" \
                "${common[@]}"); then :; else say "  nchan run failed: $line"; fi
      stop_nginx
      [ -n "$line" ] && record "{\"bench\":\"$name\",\"server\":\"nchan\",\"round\":$round,${line#\{}"
      "${server_pin[@]}" "$floor_server" --port "$floor_port" & floor_pid=$!
      started_pids+=("$floor_pid")
      wait_port "$floor_port"
      if line=$("${load_pin[@]}" timeout 700 "$client" --mode nchan --port "$floor_port" --pid "$floor_pid" \
                "${common[@]}"); then :; else say "  floor run failed: $line"; fi
      kill "$floor_pid" 2>/dev/null || true
      wait "$floor_pid" 2>/dev/null || true
      forget_pid "$floor_pid"
      [ -n "$line" ] && record "{\"bench\":\"$name\",\"server\":\"floor\",\"round\":$round,${line#\{}"
    done
    say "  jade: p50 $(get $name/jade/latency_p50_ms) ms, p99 $(get $name/jade/latency_p99_ms) ms," \
        "$(get $name/jade/lines_per_s_per_room) lines/s/room, $(get $name/jade/rss_per_stream_bytes) B/stream;" \
        "nchan: p50 $(get $name/nchan/latency_p50_ms) ms, p99 $(get $name/nchan/latency_p99_ms) ms," \
        "$(get $name/nchan/lines_per_s_per_room) lines/s/room, $(get $name/nchan/rss_per_stream_bytes) B/stream;" \
        "floor: p50 $(get $name/floor/latency_p50_ms) ms, p99 $(get $name/floor/latency_p99_ms) ms"
  done
fi

# Rooms talking while pages are loaded: each alone, then both at once, on each database.
# The page client is the probe: on the load CPU it goes before the fan-out client (real-time
# priority where that is allowed), or its p99 would be the scheduler's time slice, not ours.
probe_first=()
chrt -f 10 true 2>/dev/null && probe_first=(chrt -f 10)
mixed_round() {  # db site round
  local db=$1 s=$2 round=$3 line fan
  local fan_args=(--mode jade --port "$port" --first-id "$first_id" --rooms 3 --visitors "$mixed_visitors"
                  --latency-lines 10 --seconds "$mixed_secs" --window "$window" --deadline 600)
  [ ${#server_pin[@]} -gt 0 ] && fan_args+=(--cpu 0)
  local page_args=(--port "$port" --first-id "$first_id" --count "$state_characters" --rate "$page_rate"
                   --seconds "$mixed_secs" --deadline 900)
  fresh() { stop_jade; site_sql "$s" "update Y set N11=0, N6=100000000"; start_jade "$s"; }
  fresh
  line=$("${load_pin[@]}" "${probe_first[@]}" timeout 300 "$pages_client" "${page_args[@]}") || say "  pages alone failed: $line"
  [ -n "$line" ] && record "{\"bench\":\"mixed-$db\",\"server\":\"pages-alone\",\"round\":$round,${line#\{}"
  fresh
  line=$("${load_pin[@]}" timeout 700 "$client" "${fan_args[@]}" --pid "$jade_pid") || say "  fan-out alone failed: $line"
  [ -n "$line" ] && record "{\"bench\":\"mixed-$db\",\"server\":\"fanout-alone\",\"round\":$round,${line#\{}"
  fresh
  rm -f "$work/busy.mark"
  "${load_pin[@]}" timeout 700 "$client" "${fan_args[@]}" --pid "$jade_pid" --busy-mark "$work/busy.mark" \
    >"$work/mixed-fanout.json" &
  fan=$!
  line=$("${load_pin[@]}" "${probe_first[@]}" timeout 900 "$pages_client" "${page_args[@]}" --start-file "$work/busy.mark") ||
    say "  pages beside the fan-out failed: $line"
  wait "$fan" || say "  fan-out beside the pages failed: $(cat "$work/mixed-fanout.json")"
  [ -n "$line" ] && record "{\"bench\":\"mixed-$db\",\"server\":\"pages-mixed\",\"round\":$round,${line#\{}"
  line=$(cat "$work/mixed-fanout.json")
  [ -n "$line" ] && record "{\"bench\":\"mixed-$db\",\"server\":\"fanout-mixed\",\"round\":$round,${line#\{}"
  stop_jade
  say "  $db: fan-out p99 $(get mixed-$db/fanout-alone/busy_p99_ms) ms alone, $(get mixed-$db/fanout-mixed/busy_p99_ms) ms with pages;" \
      "pages p99 $(get mixed-$db/pages-alone/p99_ms) ms alone, $(get mixed-$db/pages-mixed/p99_ms) ms with the fan-out"
}

if selected mixed; then
  say "mixed: $mixed_visitors visitors in 3 rooms, $window lines in flight per room, and pages at $page_rate/s, $mixed_secs s"
  for round in $(seq "$mixed_rounds"); do mixed_round sqlite "$site" "$round"; done
  if pg_start; then
    for round in $(seq "$mixed_rounds"); do mixed_round postgresql "$pg_site" "$round"; done
    pg_stop
  else
    say "  PostgreSQL is not installed; the mixed workload on PostgreSQL skipped"
  fi
fi

# The sum of a family's samples on our metrics page.
metric_sum() {
  { exec 3<>"/dev/tcp/127.0.0.1/$((port + 25))"
    printf 'GET /metrics HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n' >&3
    timeout 5 cat <&3 || true; } | awk -v name="$1" 'index($1, name) == 1 { s += $2 } END { print s + 0 }'
}

if selected resume; then
  # Every third visitor reconnects at once; the rings are full (each room's arrivals alone
  # fill them) when their heap is read.
  v=$resume_visitors resume_lines=100
  say "resume: $v visitors in 3 rooms, one in three away while each room posts $resume_lines lines"
  for round in $(seq "$mixed_rounds"); do
    sqlite3 "$site/jade.db" "update Y set N11=0"
    start_jade "$site"
    if line=$("${load_pin[@]}" timeout 700 "$client" --mode jade --port "$port" --first-id "$first_id" \
              --pid "$jade_pid" --rooms 3 --visitors "$v" --latency-lines 10 --seconds 1 --window "$window" \
              --deadline 600 --resume-share 0.34 --resume-lines "$resume_lines"); then :
    else say "  our run failed: $line"; tail -n 5 "$site/server.log" >&2; fi
    ring=$(metric_sum jade_room_ring_bytes)
    stop_jade
    [ -n "$line" ] && record "{\"bench\":\"resume\",\"server\":\"jade\",\"round\":$round,\"ring_bytes\":$ring,\"ring_bytes_per_visitor\":$((ring / v)),${line#\{}"
  done
  say "  $(get resume/jade/replayed_per_s) lines replayed/s; reopen -> last missed line p50" \
      "$(get resume/jade/resume_p50_ms) ms (plain reopen $(get resume/jade/plain_p50_ms) ms);" \
      "$(get resume/jade/replay_duplicates) duplicates, $(get resume/jade/replay_gaps) gaps;" \
      "rings $(get resume/jade/ring_bytes) B, $(get resume/jade/ring_bytes_per_visitor) B a visitor"
fi

if selected login; then
  # Password checks run on the CPUs the loop leaves free, so the server is not pinned here.
  say "login under a flood from 127.0.0.2 ($rounds rounds of $logins logins per case)"
  start_jade "$site" unpinned
  seed=0
  for round in $(seq "$rounds"); do
    for flood in none login register register25; do
      seed=$((seed + 1))
      spread=(--flood "$flood")
      [ "$flood" = register25 ] && spread=(--flood register --flood-addresses 25 --flood-connections 3)
      line=$("${load_pin[@]}" timeout 300 "$login_client" --port "$port" --logins "$logins" "${spread[@]}" \
             --seed "$seed" --deadline 240) || die "the login client failed (flood: $flood)"
      record "{\"bench\":\"login-$flood\",\"server\":\"jade\",\"round\":$round,${line#\{}"
      say "  flood $flood: $line"
    done
  done
  stop_jade
fi

if selected announce; then
  # The same officers' notices, the same visitors and rooms, on one PostgreSQL: one process
  # serving everything, then two. The second process's rooms are its base port + 2 and + 3.
  other_port=$((port + 40))
  server_cpus=0 other_cpus=0 client_pin=("${load_pin[@]}")
  if [ "$ncpu" -ge 3 ]; then other_cpus=$((ncpu - 1)) client_pin=(taskset -c "1-$((ncpu - 2))"); fi
  start_part() {  # site base_port serve cpus port_to_wait...: sets part_pid
    local s=$1 base=$2 serve=$3 cpus=$4 p
    shift 4
    local pin=()
    [ ${#server_pin[@]} -gt 0 ] && pin=(taskset -c "$cpus")
    (cd "$s" && exec "${pin[@]}" "$server" --headless --base-port "$base" --serve "$serve" >"$s/server-$base.log" 2>&1) &
    part_pid=$!
    started_pids+=("$part_pid")
    for p; do wait_port "$p"; done
  }
  stop_part() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; forget_pid "$1"; }
  announce_run() {  # name round room_ports client_cpu_args...
    local name=$1 round=$2 ports=$3 line
    line=$("${client_pin[@]}" timeout 700 "$client" --mode jade --port "$port" --first-id "$first_id" --pid "$part_pid" \
           --rooms 3 --visitors "$announce_visitors" --latency-lines "$latency_lines" --seconds 1 --window 1 \
           --deadline 600 --announce --room-ports "$ports" ${server_pin[@]:+--cpu 0}) || say "  $name run failed: $line"
    [ -n "$line" ] && record "{\"bench\":\"announce\",\"server\":\"$name\",\"round\":$round,${line#\{}"
  }
  if pg_start; then
    say "announcements: $announce_visitors visitors in 3 rooms, $fanout_rounds round(s), one process and two"
    for round in $(seq "$fanout_rounds"); do
      site_sql "$pg_site" "update Y set N11=0, C8='高级管理员', C9='掌门'"
      start_part "$pg_site" "$port" game,admin,1,2,3 "$server_cpus" $((port + 3))
      one=$part_pid
      announce_run one "$round" $((port + 1)),$((port + 2)),$((port + 3))
      stop_part "$one"
      site_sql "$pg_site" "update Y set N11=0"
      start_part "$pg_site" "$port" game,admin,1 "$server_cpus" $((port + 1))
      first=$part_pid
      start_part "$pg_site" "$other_port" 2,3 "$other_cpus" $((other_port + 3))
      second=$part_pid
      part_pid=$first
      announce_run two "$round" $((port + 1)),$((other_port + 2)),$((other_port + 3))
      stop_part "$first"
      stop_part "$second"
    done
    pg_stop
    say "  one process: p50 $(get announce/one/latency_p50_ms) ms, p99 $(get announce/one/latency_p99_ms) ms;" \
        "two: p50 $(get announce/two/latency_p50_ms) ms, p99 $(get announce/two/latency_p99_ms) ms"
  else
    say "  PostgreSQL is not installed; the announcements across processes skipped"
  fi
fi

# ----------------------------------------------------------------------------------------
# The table

# value formatting: integers for large figures, two decimals below 100
fmt() { awk -v v="$1" 'BEGIN { if (v == "") print "-"; else if (v + 0 >= 100) printf "%.0f\n", v; else printf "%.2f\n", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
verdict() {  # ratio op limit
  awk -v x="$1" -v op="$2" -v l="$3" 'BEGIN {
    if (x == "-") { print "-"; exit }
    ok = (op == ">=") ? (x + 0 >= l) : (x + 0 <= l)
    print (ok ? "met" : "missed") " (" op " " l ")" }'
}
row() {  # benchmark measure ours peer_label peer [op limit]
  local r
  r=$(ratio "$3" "$5")
  if [ -n "${6:-}" ]; then
    printf '| %s | %s | %s | %s %s | %s | %s |\n' "$1" "$2" "$(fmt "$3")" "$4" "$(fmt "$5")" "$r" "$(verdict "$r" "$6" "$7")"
  else
    printf '| %s | %s | %s | %s %s | %s | |\n' "$1" "$2" "$(fmt "$3")" "$4" "$(fmt "$5")" "$r"
  fi
}

{
  cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
  commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
  echo "jade benchmarks, $(date '+%Y-%m-%d %H:%M'), commit $commit; $ncpu CPUs ($cpu), $placement."
  echo "Medians of $rounds rounds of $wrk_secs s (wrk, $connections connections); $fanout_rounds round(s) per fan-out"
  echo "($latency_lines single lines, then $window lines in flight per room for $busy_secs s); $mixed_rounds per mixed"
  echo "workload and resume."
  if [ -n "$(get wake/machine/trips)" ]; then
    echo "The machine woke a sleeping CPU 0 from CPU 1 in p50 $(get wake/machine/p50_ms) ms, p99 $(get wake/machine/p99_ms) ms," \
      "max $(get wake/machine/max_ms) ms ($(get wake/machine/over_2ms_share) of the round trips over 2 ms; bench/wake_probe.cpp)."
  fi
  echo
  echo "| Benchmark | Measure | jade | peer | jade ÷ peer | target |"
  echo "|---|---|---|---|---|---|"
  if [ -n "$(get static-2k/nginx/rps)" ]; then
    row "Static 2 KB picture" "requests/s" "$(get static-2k/jade/rps)" nginx "$(get static-2k/nginx/rps)" ">=" 1
    row "Static 2 KB picture" "p99 ms" "$(get static-2k/jade/p99_ms)" nginx "$(get static-2k/nginx/p99_ms)"
    row "Static 100 KB file" "requests/s" "$(get static-100k/jade/rps)" nginx "$(get static-100k/nginx/rps)" ">=" 1
    row "Static 100 KB file" "p99 ms" "$(get static-100k/jade/p99_ms)" nginx "$(get static-100k/nginx/p99_ms)"
  fi
  for db in sqlite postgresql; do
    [ -n "$(get state-$db/jade/rps)" ] || continue
    label="State.xsl, SQLite"
    [ $db = postgresql ] && label="State.xsl, PostgreSQL"
    if [ $db = sqlite ]; then target=(">=" 0.33); else target=(">=" 0.3); fi
    row "$label" "requests/s" "$(get state-$db/jade/rps)" "jade static 2 KB" "$(get static-2k-$db/jade/rps)" "${target[@]}"
    row "$label" "p99 ms" "$(get state-$db/jade/p99_ms)" "jade static 2 KB" "$(get static-2k-$db/jade/p99_ms)"
  done
  for s in $fanout; do
    v=${s%%:*} r=${s##*:}
    n="fanout-$v-$r"
    [ -n "$(get $n/jade/visitors)$(get $n/nchan/visitors)" ] || continue
    if [ "$r" = 1 ]; then label="Fan-out, $v visitors in 1 room"; else label="Fan-out, $v visitors in $r rooms"; fi
    row "$label" "post → last visitor p50 ms" "$(get $n/jade/latency_p50_ms)" nchan "$(get $n/nchan/latency_p50_ms)"
    row "$label" "post → last visitor p99 ms" "$(get $n/jade/latency_p99_ms)" nchan "$(get $n/nchan/latency_p99_ms)" "<=" 1
    read -r won of <<<"$(rounds_within "$n/jade/latency_p99_ms" "$n/nchan/latency_p99_ms")"
    row "$label" "rounds with p99 <= nchan's" "$won" "rounds" "$of" ">=" 0.66
    if [ -n "$(get $n/floor/visitors)" ]; then
      read -r won of <<<"$(rounds_within "$n/floor/latency_p99_ms" "$n/nchan/latency_p99_ms")"
      row "$label" "rounds with the floor's p99 <= nchan's (the machine's share)" "$won" "rounds" "$of"
      row "$label" "post → last visitor p50 ms" "$(get $n/jade/latency_p50_ms)" floor "$(get $n/floor/latency_p50_ms)"
      if [ "$v" = 10000 ]; then floor_target=("<=" 1.2); else floor_target=(); fi
      row "$label" "post → last visitor p99 ms" "$(get $n/jade/latency_p99_ms)" floor "$(get $n/floor/latency_p99_ms)" \
        "${floor_target[@]}"
    fi
    row "$label" "p99 ms, $window lines in flight per room" "$(get $n/jade/busy_p99_ms)" nchan "$(get $n/nchan/busy_p99_ms)"
    measure="lines/s per room"
    capped=$(awk -v s="$(get $n/jade/poster_limited_share)" 'BEGIN { print (s + 0 > 0.2) ? 1 : 0 }')
    [ "$capped" = 1 ] && measure="lines/s per room (ours capped: a visitor posts once per 3 s)"
    row "$label" "$measure" "$(get $n/jade/lines_per_s_per_room)" nchan "$(get $n/nchan/lines_per_s_per_room)"
    row "$label" "RSS per open stream, bytes" "$(get $n/jade/rss_per_stream_bytes)" nchan "$(get $n/nchan/rss_per_stream_bytes)" "<=" 1
  done
  if [ -n "$(get resume/jade/replayed_lines)" ]; then
    label="Resume, $resume_visitors visitors in 3 rooms, one in three back at once"
    row "$label" "missed lines replayed per s" "$(get resume/jade/replayed_per_s)" "" ""
    for p in p50 p99; do
      row "$label" "reopen → last missed line $p ms" "$(get resume/jade/resume_${p}_ms)" "plain reopen" \
        "$(get resume/jade/plain_${p}_ms)"
    done
    row "$label" "lines repeated or lost, replays refused" \
      "$(awk -v a="$(get resume/jade/replay_duplicates)" -v b="$(get resume/jade/replay_gaps)" \
              -v c="$(get resume/jade/resume_incomplete)" 'BEGIN { print a + b + c }')" "" ""
    row "$label" "memory of the rings per visitor, bytes" "$(get resume/jade/ring_bytes_per_visitor)" "target" 1024 "<=" 1
  fi
  for db in sqlite postgresql; do
    [ -n "$(get mixed-$db/pages-mixed/p99_ms)" ] || continue
    if [ $db = sqlite ]; then label="Mixed, SQLite"; limit=1.5; else label="Mixed, PostgreSQL"; limit=2; fi
    label="$label: $mixed_visitors visitors in 3 rooms ($window in flight per room) + pages at $page_rate/s"
    row "$label" "fan-out p99 ms" "$(get mixed-$db/fanout-mixed/busy_p99_ms)" alone "$(get mixed-$db/fanout-alone/busy_p99_ms)" "<=" "$limit"
    row "$label" "pages p99 ms" "$(get mixed-$db/pages-mixed/p99_ms)" alone "$(get mixed-$db/pages-alone/p99_ms)" "<=" "$limit"
  done
  for flood in login register register25; do
    [ -n "$(get login-$flood/jade/p50_ms)" ] || continue
    label="Login while 127.0.0.2 floods wrong-password logins"
    [ $flood = register ] && label="Login while 127.0.0.2 floods registrations"
    [ $flood = register25 ] && label="Login while 25 addresses flood registrations (3 at a time each)"
    if [ $flood = register25 ]; then
      row "$label" "honest login p50 ms" "$(get login-$flood/jade/p50_ms)" "at rest" "$(get login-none/jade/p50_ms)" "<=" 2
      row "$label" "honest login p99 ms" "$(get login-$flood/jade/p99_ms)" "at rest" "$(get login-none/jade/p99_ms)"
      busy=$(awk -v l="${res[login-$flood/jade/busy]:-}" 'BEGIN { n = split(l, v, " "); for (i = 1; i <= n; i++) s += v[i]; print s + 0 }')
      row "$label" "honest logins answered busy, all rounds" "$busy" "target" 0
    else
      for p in p50 p99; do
        row "$label" "honest login $p ms" "$(get login-$flood/jade/${p}_ms)" "at rest" "$(get login-none/jade/${p}_ms)"
      done
    fi
  done
  if [ -n "$(get announce/two/latency_p50_ms)" ]; then
    label="Announcement for every room, $announce_visitors visitors in 3 rooms, PostgreSQL"
    row "$label" "post → last visitor p50 ms, two processes" "$(get announce/two/latency_p50_ms)" "one process" \
      "$(get announce/one/latency_p50_ms)"
    row "$label" "p50 ms more with two processes" \
      "$(awk -v a="$(get announce/two/latency_p50_ms)" -v b="$(get announce/one/latency_p50_ms)" 'BEGIN { print a - b }')" \
      "target" 2 "<=" 1
    row "$label" "post → last visitor p99 ms, two processes" "$(get announce/two/latency_p99_ms)" "one process" \
      "$(get announce/one/latency_p99_ms)"
  fi
  echo
  echo "Raw figures: bench/results/$stamp.jsonl"
} >"$table"
cat "$table"
