#!/usr/bin/env bash
# The real server behind nginx as dist/nginx-jade.conf sets it up (tests/proxy/nginx.sh), with
# curl clients bound to other loopback addresses playing players on other machines:
#   tests/proxy/run.sh build/jade-server
# 127.0.0.9 plays a load balancer in front of nginx (trusted as well), forwarding for an
# address of the internet. Exits non-zero on any failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] && [ -x "$1" ] || { echo "usage: $0 path/to/jade-server" >&2; exit 2; }
server=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/nginx.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/jade-proxy.XXXXXX")
server_pid=""
failed=0
cleanup() {
  local status=$?
  proxy_stop
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ "$status" -ne 0 ]; then
    echo "--- last lines of the server's log" >&2; tail -n 20 "$work/server.log" >&2 || true
    echo "--- nginx's error log" >&2; tail -n 20 "$work/nginx/error.log" >&2 || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

check() {  # check NAME COMMAND...: one line of the report
  if "${@:2}"; then echo "ok - $1"; else echo "not ok - $1"; failed=1; fi
}
utf8() { iconv -f GB18030 -t UTF-8; }
gbk() { printf %s "$1" | iconv -t GB18030 | od -An -tx1 | tr -d ' \n' | sed 's/../%&/g'; }

# The server on loopback only, trusting nginx and the balancer in front of it.
cp -R "$root/site" "$work/site"
rm -f "$work/site"/jade.db* "$work/site/logs/"*.log "$work/site/www/Count.js"
sed -i -e 's/^Register=.*/Register=0/' -e 's/^ListenAddress=.*/ListenAddress=127.0.0.1/' \
  -e 's/^TrustedProxies=.*/TrustedProxies=127.0.0.1;127.0.0.9/' "$work/site/jade.ini"
(cd "$work/site" && JADE_ADMIN_PASSWORD=proxy-test "$server" init-db >/dev/null)
proxy_port_block || { echo "proxy test: no free ports" >&2; exit 1; }
base=$PROXY_BASE
(cd "$work/site" && exec "$server" --headless --base-port "$base") >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 150); do grep -q '系统初始化成功' "$work/server.log" 2>/dev/null && break; sleep 0.1; done
grep -q '系统初始化成功' "$work/server.log" || { echo "proxy test: the server did not start" >&2; exit 1; }
mkdir "$work/nginx"
proxy_start "$work/nginx" "$base" operators
game="https://127.0.0.1:$PROXY_BASE"
room="https://127.0.0.1:$((PROXY_BASE + 1))"
ops="https://127.0.0.1:$((PROXY_BASE + 10))"

# from ADDRESS curl-arguments...: a request from that address, head and body on standard output.
from() { curl -ksS -i --max-time 10 --interface "$1" "${@:2}"; }
post() { from "$1" "$2" --data "$3" "${@:4}"; }
register() {  # register ADDRESS NAME: prints the new account's number
  post "$1" "$game/Register.xsl" "Name=$2&Pwd=secret&Protect=cat&Sex=$(gbk 男)&Email=&Introducer=&Work=" | utf8 |
    sed -n 's/.*ID号为：\([0-9]*\).*/\1/p'
}
login() { post "$1" "$game/Login.xsl" "ID=$2&Name=$3&Pwd=$4&Style=1"; }
logged_in() { grep -Eqi '^Set-Cookie: Rnd=[^;]{2,}' "$@"; }
export -f logged_in
cookies() { sed -n 's/^Set-Cookie: \([^;]*\).*/\1/ip' | paste -sd';' | sed 's/;/; /g'; }

# The proxy itself: plain HTTP goes to HTTPS, HTTPS answers carry HSTS.
redirect=$(curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$((PROXY_BASE + 4))/main1.htm")
check "plain HTTP is sent to the game's HTTPS address" [ "$redirect" = "301 https://127.0.0.1:$PROXY_BASE/main1.htm" ]
redirect=$(curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$((PROXY_BASE + 2))/")
check "plain HTTP on a room's port is sent to its HTTPS address" [ "$redirect" = "301 https://127.0.0.1:$((PROXY_BASE + 2))/" ]
check "HTTPS answers carry HSTS" grep -qi '^Strict-Transport-Security: max-age=' <(from 127.0.0.2 "$game/")

# A player from 127.0.0.2 registers and logs in over HTTPS: his cookies are Secure.
name=$(gbk 张三丰)
id=$(register 127.0.0.2 "$name")
check "a player registers through the proxy" [ -n "$id" ]
login 127.0.0.2 "$id" "$name" secret >"$work/login"
check "he logs in through the proxy" logged_in "$work/login"
check "his cookies carry Secure" grep -qi '^Set-Cookie: ID=.*; Secure' "$work/login"
check "no cookie goes without Secure" bash -c "! grep -i '^Set-Cookie:' '$work/login' | grep -vqi 'Secure'"
session=$(cookies <"$work/login")
# The game's page that sends him there is on the proxy's port, not the server's: still this site.
entered=$(from 127.0.0.2 "$room/LoginChat.xsl?Style=1" -H "Cookie: $session" -H "Referer: $game/main1.htm")
check "he enters room 1 through the proxy from its game port" grep -qi '^Set-Cookie: cID=' <<<"$entered"
check "the pages may be framed by the proxy's ports" grep -q \
  "frame-ancestors 'self' $game $room https://127.0.0.1:$((PROXY_BASE + 2))" <<<"$entered"

# The operators' port: through the proxy for an address outside EnabledIP (empty: loopback
# only), refused; for this machine, admitted.
outside=$(from 127.0.0.9 "$ops/" -H 'X-Forwarded-For: 198.51.100.7' -o /dev/null -w '%{http_code}' || true)
check "an operator's request forwarded for 198.51.100.7 is refused" [ "$outside" != 200 ]
inside=$(from 127.0.0.3 "$ops/" -o /dev/null -w '%{http_code}')
check "an operator's request forwarded for 127.0.0.3 is admitted" [ "$inside" = 200 ]

# The operator (on this machine, straight to his port) sees the player's forwarded address.
admin="http://127.0.0.1:$((base + 10))"
operator=$(curl -sS -i --max-time 10 "$admin/Login.xsl" --data 'ID=1&Pwd=proxy-test' | cookies)
online=$(curl -sS --max-time 10 "$admin/Online.xsl" -H "Cookie: $operator" | utf8)
check "the operators' list shows the player at 127.0.0.2" grep -q '<td>127\.0\.0\.2' <<<"$online"

# Ten wrong passwords from 127.0.0.3 lock that address, and not 127.0.0.4; the lock holds
# for 127.0.0.3 sent straight to the server with a forwarded address of its own choosing.
for _ in $(seq 10); do login 127.0.0.3 "$id" "$name" wrong >/dev/null; done
check "the login throttle locks 127.0.0.3" grep -q '密码错误次数太多' <(login 127.0.0.3 "$id" "$name" secret | utf8)
check "and not 127.0.0.4" logged_in <(login 127.0.0.4 "$id" "$name" secret)
direct() { curl -sS -i --max-time 10 --interface 127.0.0.3 "http://127.0.0.1:$base/Login.xsl" "$@"; }
direct -H 'X-Forwarded-For: 127.0.0.4' --data "ID=$id&Name=$name&Pwd=secret&Style=1" | utf8 >"$work/direct"
check "an X-Forwarded-For sent straight to the server changes nothing" grep -q '密码错误次数太多' "$work/direct"
direct --interface 127.0.0.8 -H 'X-Forwarded-Proto: https' --data "ID=$id&Name=$name&Pwd=secret&Style=1" >"$work/direct"
check "an X-Forwarded-Proto sent straight to it neither" bash -c "logged_in '$work/direct' && ! grep -qi '^Set-Cookie:.*Secure' '$work/direct'"

# Failed session checks from 127.0.0.6 are logged under that address.
for _ in $(seq 25); do from 127.0.0.6 "$game/State.xsl" -H 'Cookie: ID=1; Rnd=forged' >/dev/null; done
check "the server's log names the forwarded address" grep -q '地址127\.0\.0\.6的会话校验失败过多' "$work/server.log"

# The operator bans the address of the player in room 1 (127.0.0.2): he is refused, others not.
token=$(sed -n "s/.*name=FormToken value='\([^']*\)'.*/\1/p" <<<"$online" | head -n 1)
banned=$(curl -sS --max-time 10 "$admin/OnlineAct.xsl" -H "Cookie: $operator" \
  --data "FormToken=$token&Room=1&Name=$name&Why=&but=$(gbk 封IP)" | utf8)
check "the operator bans 127.0.0.2" grep -q 'IP地址 127\.0\.0\.2 已被封住' <<<"$banned"
status=$(from 127.0.0.2 "$game/" -o /dev/null -w '%{http_code}' || true)
check "127.0.0.2 is refused through the proxy" [ "$status" != 200 ]
status=$(from 127.0.0.7 "$game/" -o /dev/null -w '%{http_code}')
check "127.0.0.7 is not" [ "$status" = 200 ]

exit "$failed"
