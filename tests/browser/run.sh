#!/usr/bin/env bash
# The web client of the sample site in headless Chromium against the real server:
#   tests/browser/run.sh build/jade-server [walk.js ...]
# Serves a private copy of site/ on free ports, drives players through it (client.js, then
# every walk in walks/, or only the walks named) and keeps screenshots in
# build/browser-artifacts/. Exits non-zero on any failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 path/to/jade-server [walk.js ...]" >&2; exit 2; }
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$server" ] || { echo "browser test: no server at $1" >&2; exit 2; }
for walk in "${@:2}"; do [ -f "$walk" ] || { echo "browser test: no walk $walk" >&2; exit 2; }; done
export JADE_CHROMIUM=${JADE_CHROMIUM:-/usr/bin/chromium}
[ -x "$JADE_CHROMIUM" ] || { echo "browser test: no Chromium at $JADE_CHROMIUM (scripts/install-deps.sh test)" >&2; exit 2; }

# playwright-core as package-lock.json pins it; nothing to do when it is there already.
wanted=$(node -p "require('$here/package-lock.json').packages['node_modules/playwright-core'].version")
have=$(node -p "try { require('$here/node_modules/playwright-core/package.json').version } catch (e) { '' }")
if [ "$wanted" != "$have" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/jade-browser.XXXXXX")
server_pid=""
cleanup() {
  local status=$?
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ "$status" -ne 0 ] && [ -f "$work/server.log" ]; then
    echo "--- last lines of the server's log" >&2
    tail -n 30 "$work/server.log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh site: no database, no logs, no Count.js yet. The test moves between rooms right
# after entering, so the idle time a room change needs is set to none.
cp -R "$root/site" "$work/site"
rm -f "$work/site"/jade.db* "$work/site/logs/"*.log "$work/site/www/Count.js"
sed -i 's/^ChangeRoom=.*/ChangeRoom=0/' "$work/site/jade.ini"
# Every player of the walks registers from this machine.
sed -i 's/^Register=.*/Register=0/' "$work/site/jade.ini"
# Newcomers may fight at once and can pay for both the school and the clinic; room 3's world
# events come every second or two.
sed -i -e 's/^NewUser=.*/NewUser=0/' -e 's/^BaseSilver=.*/BaseSilver=5000/' -e 's/^BaseInterval=.*/BaseInterval=1/' "$work/site/jade.ini"
sed -i -e 's/^Interval=.*/Interval=1/' -e 's/^BiWuOnlyMember=.*/BiWuOnlyMember=0/' -e 's/^BW_Base_SM=.*/BW_Base_SM=100/' \
  -e 's/^BW_Interval=.*/BW_Interval=3/' "$work/site/5053.ini"
# Keep-alives every 2 s: a room page notices a silent stream within seconds.
sed -i 's/^Heartbeat=.*/Heartbeat=2/' "$work/site/jade.ini"
# The HTTPS walk puts nginx in front (tests/proxy/nginx.sh), trusted as a proxy.
sed -i 's/^TrustedProxies=.*/TrustedProxies=127.0.0.1/' "$work/site/jade.ini"
(cd "$work/site" && JADE_ADMIN_PASSWORD=browser-test "$server" init-db >/dev/null)

# Four free ports in a row, the game and its three rooms, and the operators' port 10 above, in a
# block of 16 that the C++ tests running beside us skip while we hold its lock (fd 9).
ports="${TMPDIR:-/tmp}/jade-test-ports"
mkdir -p "$ports"
base=
for _ in $(seq 400); do
  block=$((RANDOM % 1250))
  exec 9>"$ports/$block"
  flock -n 9 || { exec 9>&-; continue; }
  candidate=$((10000 + 16 * block))  # below the ephemeral ports
  if node -e '
    const net = require("net");
    const free = p => new Promise(ok => { const s = net.createServer(); s.once("error", () => ok(false));
      s.listen(p, "0.0.0.0", () => s.close(() => ok(true))); });
    const b = +process.argv[1];
    Promise.all([b, b + 1, b + 2, b + 3, b + 10].map(free)).then(all => process.exit(all.every(x => x) ? 0 : 1));
  ' "$candidate"; then base=$candidate; break; fi
  exec 9>&-
done
[ -n "$base" ] || { echo "browser test: no free ports" >&2; exit 1; }

(cd "$work/site" && exec "$server" --headless --base-port "$base" 9>&-) >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 150); do
  grep -q '系统初始化成功' "$work/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "browser test: the server did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '系统初始化成功' "$work/server.log" || { echo "browser test: the server did not get ready" >&2; exit 1; }

shift
walks=("$@")
[ ${#walks[@]} -gt 0 ] || walks=("$here/client.js" "$here"/walks/*.js)
mkdir -p "$root/build/browser-artifacts"
for walk in "${walks[@]}"; do
  echo "# $(basename "$walk")"
  JADE_BASE_PORT=$base JADE_ARTIFACTS="$root/build/browser-artifacts" JADE_WORK="$work" JADE_SERVER="$server" \
    timeout 480 node "$walk"
done
