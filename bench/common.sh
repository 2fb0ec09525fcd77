# What bench/hostile.sh and bench/soak.sh share (sourced; they define die, repo, bench and
# server first): the descriptor limit raised, a work directory whose processes are stopped
# at the end, loopback port checks, the load client and a fresh copy of the sample site.

raise_descriptor_limit() {  # sets hard
  hard=$(ulimit -Hn)
  [ "$hard" = unlimited ] && hard=1048576
  ulimit -n "$hard"
}

start_work() {  # name: sets work; processes in started_pids are stopped at the end
  work=$(mktemp -d "/tmp/jade-$1.XXXXXX")
  started_pids=()
  trap cleanup EXIT
  trap 'exit 130' INT TERM
}
cleanup() {
  local p
  for p in "${started_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_port() {
  local i
  for i in $(seq 150); do port_open "$1" && return 0; sleep 0.1; done
  die "nothing listens on port $1"
}

find_client() {  # sets client: next to the server, or built here
  client="$(dirname "$server")/hostile-client"
  if [ ! -x "$client" ]; then
    g++ -std=c++20 -O2 -o "$work/hostile-client" "$bench/hostile_client.cpp" || die "cannot build hostile-client"
    client="$work/hostile-client"
  fi
}

set_ini() {  # file key value: in [System]
  if grep -q "^$2=" "$1"; then sed -i "s|^$2=.*|$2=$3|" "$1"; else sed -i "/^\[System\]/a $2=$3" "$1"; fi
}
copy_site() {  # sets site: the sample site without its database and logs
  site="$work/site"
  cp -r "$repo/site" "$site"
  rm -f "$site"/jade.db* "$site"/logs/*.log
}
