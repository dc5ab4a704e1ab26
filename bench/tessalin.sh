#!/usr/bin/env bash
# A Perl script writing 64 MB of body: tessalin.exe relaying it as a whole
# process against the same script's output read by cat through a pipe, and
# the module's peak memory against the output size.
# Usage: bench/tessalin.sh <build folder>
set -eu
build=${1:?usage: $0 <build folder>}
exe="$(cd "$build" && pwd)/bin/tessalin.exe"
[ -x "$exe" ] || { echo "no $exe: build first" >&2; exit 1; }
perl=${PERL:-/usr/bin/perl}
[ -x "$perl" ] || { echo "no $perl" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time" >&2; exit 1; }
runs=${RUNS:-7}
time_target=1.5
memory_target=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tessalin.exe"
printf '[tessalin]\r\nPerlPath=%s\r\nTimeout=60000\r\n' "$perl" >"$work/modules.dat"
# 64 KB blocks, so that perl itself stays small and the peak measured is the
# module's own.
cat >"$work/big.pl" <<'PL'
binmode STDOUT;
print "Content-Type: text/plain\r\n\r\n";
my $block = ('0123456789abcde' . "\n") x 4096;
print $block for 1 .. 1024;
PL

relay() {
  env -i URL=/big.pl PATH_TRANSLATED="$work/big.pl" REQUEST_METHOD=GET \
    SERVER_PROTOCOL=HTTP/1.1 PATH="$PATH" "$work/tessalin.exe" </dev/null >"$work/out"
}
piped() { "$perl" "$work/big.pl" </dev/null | cat >"$work/out"; }

# Best of several runs, in nanoseconds.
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
[ "$size" -gt 67108864 ] || { echo "relay gave only $size bytes" >&2; head -c 300 "$work/out" >&2; exit 1; }
t_relay=$(best relay)
t_cat=$(best piped)

# Peak resident size of the module (the largest of it and its waited-for
# child; perl writes in small blocks and stays far below).
env -i URL=/big.pl PATH_TRANSLATED="$work/big.pl" REQUEST_METHOD=GET \
  SERVER_PROTOCOL=HTTP/1.1 PATH="$PATH" /usr/bin/time -f %M -o "$work/rss" \
  "$work/tessalin.exe" </dev/null >/dev/null
rss_kb=$(tail -n 1 "$work/rss")

awk -v r="$t_relay" -v c="$t_cat" -v t="$time_target" -v s="$size" -v m="$rss_kb" \
    -v mt="$memory_target" 'BEGIN {
  printf "tessalin relay of %d bytes: %.1f ms\n", s, r / 1e6
  printf "perl | cat:                 %.1f ms\n", c / 1e6
  printf "time ratio %.2fx (target %.1fx): %s\n", r / c, t, (r / c <= t ? "met" : "NOT met")
  printf "peak memory %.1f MB for %.1f MB of output\n", m / 1024, s / 1048576
  printf "memory ratio %.2fx (target %.1fx): %s\n", m * 1024 / s, mt, (m * 1024 / s <= mt ? "met" : "NOT met")
}'
