# What the bench scripts share; each sources it as its first step:
#   source "$(dirname "$0")/common.sh" "${1:-}"
# It sets root (the checkout), build (BUILD_DIR, the first argument, or
# build/), cores (CORES or nproc), repeat (REPEAT or 3), work (a scratch
# folder removed at exit) and grid (GRID or the 100,000-point grid of the
# example: beta over 100 values, inkcc over 100, pk over 10), and defines
# the helpers below.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cores=${CORES:-$(nproc)}
repeat=${REPEAT:-3}
read -r -a grid <<<"${GRID:---vary beta=0.01:0.05:100 --vary inkcc=0:4e-8:100 --vary pk=0.02:0.04:10}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# need_program NAME HINT: stops unless BUILD_DIR holds the program NAME.
need_program() {
  [[ -x "$build/$1" ]] || { echo "no $1 in $build ($2)" >&2; exit 1; }
}
# need_gnu_time: stops unless /usr/bin/time (peak memory) is installed.
need_gnu_time() {
  [[ -x /usr/bin/time ]] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 1; }
}

# now: the wall clock in seconds; elapsed START END: the seconds between;
# smaller A B: the smaller of two times, where B may be empty (none yet).
now() { date +%s.%N; }
elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { print e - s }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# best_sweep_time JOBS [OPTION...]: the fastest wall-clock seconds of
# $repeat sweeps of the grid with -j JOBS and the options; the last one's
# results stay in $work/out.
best_sweep_time() {
  local best="" start i
  for ((i = 0; i < repeat; i++)); do
    rm -rf "$work/out"
    start=$(now)
    "$build/cellsweep" --base "$root/examples/datap.txt" "${grid[@]}" -j "$1" "${@:2}" -o "$work/out" 2>/dev/null
    best=$(smaller "$(elapsed "$start" "$(now)")" "$best")
  done
  echo "$best"
}
