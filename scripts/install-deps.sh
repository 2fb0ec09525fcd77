#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing jade need.
# Quiet and quick when everything is already there; safe to run any number of times.
set -euo pipefail

BUILD_PACKAGES="cmake g++ make pkg-config libasio-dev libsoci-dev libsqlite3-dev libpq-dev unixodbc-dev libsodium-dev libncurses-dev"
RUN_PACKAGES="sqlite3"
TEST_PACKAGES="libgtest-dev postgresql clang libclang-rt-14-dev"
BENCH_PACKAGES="wrk nginx-light libnginx-mod-nchan"

wanted="$BUILD_PACKAGES $RUN_PACKAGES"
case "${1:-run}" in
  run) ;;
  test) wanted="$wanted $TEST_PACKAGES" ;;
  bench) wanted="$wanted $TEST_PACKAGES $BENCH_PACKAGES" ;;
  *) echo "usage: $0 [run|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
