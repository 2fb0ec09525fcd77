#!/usr/bin/env bash
# The walks' site on three processes over one PostgreSQL, each on a loopback address of its
# own with the same ports, behind nginx as their load balancer (tests/proxy/nginx.sh):
#   A 127.0.0.21 --serve game, B 127.0.0.22 --serve admin,1, C 127.0.0.23 --serve 2,3.
# Run under scripts/with-postgres.sh (JADE_TEST_PG) by walks/several.js:
#   scripts/with-postgres.sh tests/browser/several.sh SERVER WORK
# It copies WORK/site (run.sh's walk site) once per process, prints "ready PROXY_BASE BASE"
# and runs until its standard input ends; then it stops everything it started. A line
# "failed" on its input first prints the last lines of the servers' and nginx's logs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
server=$1
walks=$2
work=$walks/several
source "$here/../proxy/nginx.sh"
[ -n "${JADE_TEST_PG:-}" ] || { echo "several: no PostgreSQL (run under scripts/with-postgres.sh)" >&2; exit 2; }

names=(a b c)
declare -A address=([a]=127.0.0.21 [b]=127.0.0.22 [c]=127.0.0.23) serves=([a]=game [b]=admin,1 [c]=2,3)
declare -A pid=()
show_logs() {
  local p
  for p in "${names[@]}"; do echo "--- last lines of server $p's log" >&2; tail -n 20 "$work/$p.log" >&2 || true; done
  echo "--- nginx's error log" >&2; tail -n 20 "$walks/nginx-several/error.log" >&2 || true
}
cleanup() {
  local status=$? p
  [ "$status" -eq 0 ] || show_logs
  proxy_stop
  for p in "${!pid[@]}"; do kill -TERM "${pid[$p]}" 2>/dev/null || true; done
  for p in "${!pid[@]}"; do wait "${pid[$p]}" 2>/dev/null || true; done
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A copy of the walks' site per process, on the one database. No chance events in the rooms
# (a purse found, a robbery) to come between the walk and what it waits for.
mkdir -p "$work"
for p in "${names[@]}"; do
  cp -R "$walks/site" "$work/$p"
  rm -f "$work/$p"/jade.db* "$work/$p/logs/"*.log "$work/$p/www/Count.js"
  sed -i -e "s|^DSN=.*|DSN=$JADE_TEST_PG|" -e "s/^ListenAddress=.*/ListenAddress=${address[$p]}/" \
    -e 's/^BaseInterval=.*/BaseInterval=86400/' "$work/$p/jade.ini"
  sed -i 's/^Interval=.*/Interval=86400/' "$work/$p"/505[1-3].ini
done
(cd "$work/a" && JADE_ADMIN_PASSWORD=browser-test "$server" init-db >/dev/null)

proxy_port_block || { echo "several: no free ports" >&2; exit 1; }
base=$PROXY_BASE
for p in "${names[@]}"; do
  (cd "$work/$p" && exec "$server" --headless --base-port "$base" --serve "${serves[$p]}") >"$work/$p.log" 2>&1 &
  pid[$p]=$!
done
for p in "${names[@]}"; do
  for _ in $(seq 150); do
    grep -q '系统初始化成功' "$work/$p.log" 2>/dev/null && break
    kill -0 "${pid[$p]}" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '系统初始化成功' "$work/$p.log" || { echo "several: server $p (${serves[$p]}) did not start" >&2; exit 1; }
done

# Beside the copies (nginx.sh lets nobody through the directory above its own).
proxy_start "$walks/nginx-several" "$base" 0=${address[a]} 1=${address[b]} 2=${address[c]} 3=${address[c]}
echo "ready $PROXY_BASE $base"
while read -r said; do
  [ "$said" = failed ] && show_logs
done
