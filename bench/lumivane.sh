#!/usr/bin/env bash
# Whole-process speed of lumivane.exe against plain baselines:
#  1. a listing of a folder of 10,000 files against a C++ loop that reads the
#     same folder, stats every entry and prints one line each (target 1.3x);
#  2. a request for an empty folder against starting a trivial program
#     (target 1.5x).
# Usage: bench/lumivane.sh BUILD_FOLDER [RUNS]
# BUILD_FOLDER is a native build: its bin/lumivane.exe is used, and the
# listing baseline links its platform library. The two baselines are
# compiled here with g++ -O2. Not part of the tests.
# Wall time is the median of RUNS runs, CPU time (user + system, which a
# busy machine disturbs less) their mean; a ratio is given for each.
set -eu
build=$(cd "${1:?usage: $0 BUILD_FOLDER [RUNS]}" && pwd)
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/bin/lumivane.exe
[ -x "$exe" ] || { echo "no $exe: build the tree first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/big" "$work/empty"
# A copy of the program in a folder of its own: no modules.dat, so every
# request is answered with the listing.
cp "$exe" "$work/bin/lumivane.exe"
g++ -O2 -std=c++20 -I "$here/.." -o "$work/bin/list_loop" "$here/list_loop.cpp" \
  "$build/platform/libplatform.a" -pthread
g++ -O2 -std=c++20 -o "$work/bin/trivial" "$here/trivial.cpp"
(cd "$work/big" && for ((i = 1; i <= 10000; i++)); do printf '%*s' $((i % 7)) '' >"file$i.txt"; done)

# "WALL CPU" of one run, in microseconds: the median wall time and the mean
# CPU time (user + system) over $runs runs, after one warm-up.
children_us() {  # the children's line of a saved `times` output, in us
  tail -1 "$1" | awk '{
    total = 0
    for (i = 1; i <= NF; i++) { split($i, ms, /[ms]/); total += ms[1] * 60 + ms[2] }
    printf "%d", total * 1000000 }'
}
measure() {
  "$@" >/dev/null
  local walls=() start end c0 c1
  times >"$work/t0"  # a builtin: no child of its own is counted
  for ((n = 0; n < runs; n++)); do
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    walls+=($((end - start)))
  done
  times >"$work/t1"
  c0=$(children_us "$work/t0")
  c1=$(children_us "$work/t1")
  echo "$(printf '%s\n' "${walls[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }') $(((c1 - c0) / runs))"
}

listing() {
  env -i URL=/big/ PATH_TRANSLATED="$work/big/" HTTP_HOST=localhost REQUEST_METHOD=GET \
    SERVER_PROTOCOL=HTTP/1.1 "$work/bin/lumivane.exe"
}
empty() {
  env -i URL=/empty/ PATH_TRANSLATED="$work/empty/" HTTP_HOST=localhost REQUEST_METHOD=GET \
    SERVER_PROTOCOL=HTTP/1.1 "$work/bin/lumivane.exe"
}
loop() { env -i "$work/bin/list_loop" "$work/big"; }
trivial() { env -i "$work/bin/trivial"; }

[ "$(listing | grep -c '<tr><td class="direntry">')" -eq 10000 ] || { echo "listing is not complete" >&2; exit 1; }

read -r w_list c_list <<<"$(measure listing)"
read -r w_loop c_loop <<<"$(measure loop)"
read -r w_empty c_empty <<<"$(measure empty)"
read -r w_trivial c_trivial <<<"$(measure trivial)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "ok" : "OVER" }'; }
report() {  # title, target, wall a, wall b, cpu a, cpu b, names
  local rw rc
  rw=$(ratio "$3" "$4")
  rc=$(ratio "$5" "$6")
  printf '%s (target %sx)\n' "$1" "$2"
  printf '  wall: %s %d us, %s %d us, ratio %sx %s\n' "$7" "$3" "$8" "$4" "$rw" "$(verdict "$rw" "$2")"
  printf '  cpu:  %s %d us, %s %d us, ratio %sx %s\n' "$7" "$5" "$8" "$6" "$rc" "$(verdict "$rc" "$2")"
}
report "listing of 10,000 files" 1.3 "$w_list" "$w_loop" "$c_list" "$c_loop" lumivane "stat loop"
report "empty folder request" 1.5 "$w_empty" "$w_trivial" "$c_empty" "$c_trivial" lumivane trivial
