#!/usr/bin/env bash
# nginx with a throw-away self-signed certificate in front of a jade server already running on
# SERVER_BASE (its rooms above it, its operators' port 10 above). The configuration is
# dist/nginx-jade.conf with only its port numbers and certificate paths replaced (and, with
# "operators", its commented operators' block turned on), inside a main file that keeps
# nginx's pid, logs and temporary files in DIR. A word K=ADDRESS sends the port SERVER_BASE + K
# to ADDRESS instead of 127.0.0.1, as for a site on several processes (0 the game, K room K,
# 10 the operators): 0=127.0.0.21 1=127.0.0.22 2=127.0.0.23 3=127.0.0.23.
#   source tests/proxy/nginx.sh; proxy_start DIR SERVER_BASE [operators] [K=ADDRESS ...]   (sets PROXY_BASE)
#   tests/proxy/nginx.sh DIR SERVER_BASE [operators] [K=ADDRESS ...]   (prints "ready PROXY_BASE", runs until killed)
# The game and its rooms are on PROXY_BASE .. PROXY_BASE + 3, the operators' port 10 above, and
# the plain-HTTP port (80 in the shipped file) on PROXY_BASE + 4. As root, nginx runs as nobody.

proxy_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PROXY_BASE=""
proxy_pid=""

# Locks a free block of 16 ports as run.sh and the C++ tests do (held on an fd of this shell,
# so never called in a subshell) and sets PROXY_BASE to its first port.
proxy_port_block() {
  local dir="${TMPDIR:-/tmp}/jade-test-ports" block base fd p busy
  mkdir -p "$dir"
  for _ in $(seq 400); do
    block=$((RANDOM % 1250))
    exec {fd}>"$dir/$block"
    flock -n "$fd" || { exec {fd}>&-; continue; }
    base=$((10000 + 16 * block))
    busy=0
    for p in $base $((base + 1)) $((base + 2)) $((base + 3)) $((base + 4)) $((base + 10)); do
      (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && busy=1
    done
    [ "$busy" -eq 0 ] && { PROXY_BASE=$base; return 0; }
    exec {fd}>&-
  done
  return 1
}

# The shipped configuration with its ports and paths for this run.
proxy_config() {
  local dir=$1 server=$2 public=$3 k word operators="" routes=() edits=()
  for word in "${@:4}"; do
    case $word in
      operators) operators=operators ;;
      *=*) routes+=("$word") ;;
      *) echo "proxy: what is $word?" >&2; return 1 ;;
    esac
  done
  for k in 0 1 2 3 10; do
    edits+=(-e "s/\b$((15050 + k))\b/$((server + k))/g" -e "s/\b$((5050 + k))\b/$((public + k))/g")
  done
  for word in "${routes[@]}"; do
    edits+=(-e "s/\b127\.0\.0\.1:$((server + ${word%%=*}))\b/${word#*=}:$((server + ${word%%=*}))/")
  done
  edits+=(-e "s/listen 80;/listen $((public + 4));/" -e "s/listen \[::\]:80;/listen [::]:$((public + 4));/"
          -e "s|/etc/ssl/jade/fullchain.pem|$dir/cert.pem|" -e "s|/etc/ssl/jade/privkey.pem|$dir/key.pem|")
  [ "$operators" = operators ] && edits+=(-e '/^#server {/,/^#}/s/^#//')
  sed "${edits[@]}" "$proxy_root/dist/nginx-jade.conf"
}

proxy_start() {
  local dir=$1 server=$2
  mkdir -p "$dir/tmp"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null || { echo "proxy: openssl failed" >&2; return 1; }
  proxy_port_block || { echo "proxy: no free ports" >&2; return 1; }
  proxy_config "$dir" "$server" "$PROXY_BASE" "${@:3}" >"$dir/jade.conf" || return 1
  cat >"$dir/nginx.conf" <<EOF
pid $dir/nginx.pid;
error_log $dir/error.log;
worker_processes 1;
events { worker_connections 1024; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    include $dir/jade.conf;
}
EOF
  # nginx's user directive only takes effect for root: a root run drops to nobody itself.
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody: "$dir"
    chmod o+x "$(dirname "$dir")"  # the caller's temporary directory (mktemp makes it 700)
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  local nginx=(nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf")
  "${as[@]}" "${nginx[@]}" -t -q || { echo "proxy: nginx -t refused the configuration" >&2; return 1; }
  "${as[@]}" "${nginx[@]}" -g 'daemon off;' &
  proxy_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PROXY_BASE") 2>/dev/null && return 0
    kill -0 "$proxy_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "proxy: nginx did not start" >&2
  cat "$dir/error.log" >&2
  return 1
}

proxy_stop() {
  [ -n "$proxy_pid" ] || return 0
  kill -QUIT "$proxy_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$proxy_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  [ $# -ge 2 ] || { echo "usage: $0 DIR SERVER_BASE [operators] [K=ADDRESS ...]" >&2; exit 2; }
  trap proxy_stop EXIT
  trap 'exit 0' INT TERM
  proxy_start "$@"
  echo "ready $PROXY_BASE"
  wait "$proxy_pid"
fi
