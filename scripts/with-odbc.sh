#!/usr/bin/env bash
# Runs a command with a private ODBC set-up: Debian's SQLite and PostgreSQL drivers named
# in an odbcinst.ini of a temporary directory, and data sources in an odbc.ini beside it:
# jade_sqlite (a database file there), when JADE_TEST_PG names a server jade_pg (its
# postgres database), and two that fail. The command finds them through ODBCSYSINI and ODBCINI; tests may
# name another database in the connection string (jade_pg;Database=...).
set -euo pipefail

driver() { ls /usr/lib/*/odbc/"$1" /usr/lib/odbc/"$1" 2>/dev/null | head -n 1 || true; }
sqlite_driver=$(driver libsqlite3odbc.so)
pg_driver=$(driver psqlodbca.so)
if [ -z "$sqlite_driver" ] || [ -z "$pg_driver" ]; then
  echo "with-odbc: the ODBC drivers are not installed (scripts/install-deps.sh test)" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/jade-odbc.XXXXXX)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite 3
Driver=$sqlite_driver

[PostgreSQL]
Description=PostgreSQL
Driver=$pg_driver
INI

{
  printf '[jade_sqlite]\nDriver=SQLite3\nDatabase=%s/jade.db\n' "$dir"
  # Two that cannot connect, for the start-up's error: a driver that is not there, and a
  # server that is not there.
  printf '\n[jade_missing_driver]\nDriver=%s/no-such-driver.so\n' "$dir"
  printf '\n[jade_nowhere]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=1\nDatabase=jade\n'
  if [ -n "${JADE_TEST_PG:-}" ]; then
    field() { sed -n "s/.*[/ ]$1=\([^ ]*\).*/\1/p" <<<"$JADE_TEST_PG"; }
    printf '\n[jade_pg]\nDriver=PostgreSQL\nServername=%s\nPort=%s\nDatabase=%s\nUsername=%s\n' \
      "$(field host)" "$(field port)" "$(field dbname)" "$(field user)"
  fi
} >"$dir/odbc.ini"

export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini
"$@"
