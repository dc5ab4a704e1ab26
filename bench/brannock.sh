#!/usr/bin/env bash
# Relaying a 64 MB handler output: brannock.exe as a whole process, with
# /bin/cat as its handler, against the same output read by cat through a
# pipe. Usage: bench/brannock.sh <build folder>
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

relay() {
  env -i URL=/page.txt PATH_TRANSLATED="$work/page.txt" REQUEST_METHOD=GET \
    SERVER_PROTOCOL=HTTP/1.1 "$work/brannock.exe" </dev/null >"$work/out"
}
piped() { /bin/cat "$work/page.txt" | cat >"$work/out"; }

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
size=$(stat -c %s "$work/out")
[ "$size" -gt 67000000 ] || { echo "relay gave only $size bytes" >&2; exit 1; }
t_relay=$(best relay)
t_cat=$(best piped)
awk -v r="$t_relay" -v c="$t_cat" -v t="$target" -v s="$size" 'BEGIN {
  printf "brannock relay of %d bytes: %.1f ms\n", s, r / 1e6
  printf "cat through a pipe:        %.1f ms\n", c / 1e6
  printf "ratio %.2fx (target %.1fx): %s\n", r / c, t, (r / c <= t ? "met" : "NOT met")
}'
