#!/usr/bin/env bash
# Relaying a 64 MB handler output: brannock.exe as a whole process, with
# /bin/cat as its handler, against the same output read by cat through a
# pipe. Both outputs are read by the same sink, cat through a pipe into a
# file, as a server would read them; a second pair of figures uses
# /dev/null as the sink's target. Usage: bench/brannock.sh <build folder>
set -eu
build=${1:?usage: $0 <build folder>}
exe="$(cd "$build" && pwd)/bin/brannock.exe"
[ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
runs=${RUNS:-7}
target=1.5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/brannock.exe"
printf '[brannock]\r\nExecutable=/bin/cat\r\n' >"$work/modules.dat"
# A header, the empty line, then 64 MB of text lines.
{
  printf 'Content-Type: text/plain\r\n\r\n'
  head -c 50331648 /dev/zero | base64 -w 76
} | head -c 67108864 >"$work/page.txt"
printf 'x\n' >>"$work/page.txt"

sink=$work/out
module() {
  env -i URL=/page.txt PATH_TRANSLATED="$work/page.txt" REQUEST_METHOD=GET \
    SERVER_PROTOCOL=HTTP/1.1 "$work/brannock.exe" </dev/null
}
relay() { module | cat >"$sink"; }
piped() { /bin/cat "$work/page.txt" | cat >"$sink"; }

# Best of several runs, in seconds.
best() {
  local fn=$1 b="" s e t
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); $fn; e=$(date +%s%N)
    t=$((e - s))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

relay
size=$(stat -c %s "$sink")
[ "$size" -gt 67000000 ] || { echo "relay gave only $size bytes" >&2; exit 1; }
head -c 15 "$sink" | grep -q '^Status: 200 OK' || { echo "relay failed" >&2; exit 1; }
t_relay=$(best relay)
t_cat=$(best piped)
sink=/dev/null
n_relay=$(best relay)
n_cat=$(best piped)
awk -v r="$t_relay" -v c="$t_cat" -v nr="$n_relay" -v nc="$n_cat" -v t="$target" -v s="$size" 'BEGIN {
  printf "64 MB handler output (%d bytes relayed), best of runs\n", s
  printf "  sink cat > file:      brannock %.1f ms, cat alone %.1f ms\n", r / 1e6, c / 1e6
  printf "  sink cat > /dev/null: brannock %.1f ms, cat alone %.1f ms (ratio %.2fx)\n", nr / 1e6, nc / 1e6, nr / nc
  printf "ratio %.2fx (target %.1fx): %s\n", r / c, t, (r / c <= t ? "met" : "NOT met")
}'
