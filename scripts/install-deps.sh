#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing jade need.
# Quiet and quick when everything is already there; safe to run any number of times.
set -euo pipefail

BUILD_PACKAGES="cmake ninja-build g++ make pkg-config libasio-dev libsoci-dev libsqlite3-dev libpq-dev unixodbc-dev libsodium-dev libncurses-dev"
RUN_PACKAGES="sqlite3"
# Tests: PostgreSQL, the ODBC driver manager with the SQLite and PostgreSQL drivers, the fuzzer
# (clang's libFuzzer), the browser test (Chromium driven from Node.js, with a Chinese font for its
# screenshots), nginx with openssl and curl for the test behind an HTTPS proxy.
TEST_PACKAGES="libgtest-dev postgresql unixodbc odbc-postgresql libsqliteodbc clang libclang-rt-14-dev chromium fonts-wqy-microhei nodejs nginx-light openssl curl"
BENCH_PACKAGES="wrk libnginx-mod-nchan"

mode="${1:-run}"
wanted="$BUILD_PACKAGES $RUN_PACKAGES"
case "$mode" in
  run) ;;
  test) wanted="$wanted $TEST_PACKAGES" ;;
  bench) wanted="$wanted $TEST_PACKAGES $BENCH_PACKAGES" ;;
  *) echo "usage: $0 [run|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The metrics test checks the page with Prometheus's own format checker. Only that one
# program is taken out of Debian's package: installing the package would start a server.
tools="$(cd "$(dirname "$0")/.." && pwd)/.tools"
if [ "$mode" != run ] && [ ! -x "$tools/promtool" ]; then
  echo "Fetching: promtool"
  unpack=$(mktemp -d)
  (cd "$unpack" && { apt-get download prometheus >/dev/null 2>&1 || { $sudo apt-get update -qq && apt-get download prometheus >/dev/null; }; } &&
   dpkg-deb -x prometheus_*.deb tree && mkdir -p "$tools" && cp tree/usr/bin/promtool "$tools/")
  rm -rf "$unpack"
fi
# Some nodejs builds bring npm along; Debian's own nodejs has it as a package of its own.
if [ "$mode" != run ] && ! command -v npm >/dev/null 2>&1; then
  echo "Installing: npm"
  $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
