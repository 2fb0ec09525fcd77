#!/usr/bin/env bash
# Runs a command with a private, throw-away PostgreSQL server on a free loopback port.
# The command finds it in JADE_TEST_PG (a connect string of the server's DSN form).
set -euo pipefail

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pgbin/initdb" ] || { echo "with-postgres: PostgreSQL is not installed (scripts/install-deps.sh test)" >&2; exit 1; }

dir=$(mktemp -d /tmp/jade-pg.XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null \
       || echo $((20000 + RANDOM % 20000)))

# PostgreSQL refuses to run as root; run it as the postgres user then.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$dir"
  as_owner=(runuser -u postgres --)
fi

cleanup() {
  "${as_owner[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"${as_owner[@]}" "$pgbin/initdb" -D "$dir/data" -U jade --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }

# The fault tests take the server away and bring it back: $JADE_TEST_PG_CTL stop|start.
cat >"$dir/pgctl" <<EOF
#!/bin/sh
case "\$1" in
  stop) exec ${as_owner[*]} "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop ;;
  start) exec ${as_owner[*]} "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \\
           -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start ;;
  *) echo "usage: \$0 stop|start" >&2; exit 2 ;;
esac
EOF
chmod +x "$dir/pgctl"

export JADE_TEST_PG="postgresql://host=127.0.0.1 port=$port user=jade dbname=postgres"
export JADE_TEST_PG_CTL="$dir/pgctl"
"$@"
