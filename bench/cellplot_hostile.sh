#!/usr/bin/env bash
# Time and peak memory of cellplot on result files no simulator writes: the
# worked file plaus-000 with its records repeated to 1,000, 10,000 and
# 100,000 lines (drawn without markers), 100,001 records (refused), and the
# worked file followed by 50 MB of lone CRs (read one line at a time).
# Prints wall-clock seconds and peak resident memory for each, beside the
# worked file itself.
#
#   bench/cellplot_hostile.sh [BUILD_DIR]     (default: build)
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellplot "needs PLplot; run make first"
need_gnu_time
plot="$build/cellplot"
good="$root/tests/e2e/cases/plaus-000/resp.txt"

python3 - "$good" "$work" <<'PY'
import sys
good = open(sys.argv[1], 'rb').read()
work = sys.argv[2]
start = good.index(b'prcl \r\n\r\n') + 9
end = good.index(b'\r\n\r\n*', start) + 2
lines = good[start:end].split(b'\r\n')[:-1]
for n in (1000, 10000, 100000, 100001):
    body = b''.join(lines[i % len(lines)] + b'\r\n' for i in range(n))
    open(f'{work}/records-{n}.txt', 'wb').write(good[:start] + body + good[end:])
open(f'{work}/crs-50MB.txt', 'wb').write(good + b'\r' * 50_000_000)
PY
cp "$good" "$work/worked.txt"

printf '%-20s %8s %10s %6s\n' file seconds 'peak MB' status
for name in worked records-1000 records-10000 records-100000 records-100001 crs-50MB; do
  status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$plot" "$work/$name.txt" -o "$work/$name.png" 2>/dev/null || status=$?
  read -r seconds kb < <(tail -n 1 "$work/time")
  printf '%-20s %8s %10.1f %6s\n' "$name" "$seconds" "$(echo "$kb / 1024" | bc -l)" "$status"
done
