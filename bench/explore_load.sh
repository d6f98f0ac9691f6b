#!/usr/bin/env bash
# Runs per second that cellexplore's JSON API answers from 8 concurrent
# clients on loopback: starts the server on examples/datap.txt, sends a
# fixed number of run requests (explore_load), stops the server with
# SIGTERM. The load is bounded: it ends when the requests are answered.
#
#   bench/explore_load.sh [BUILD_DIR [CLIENTS [RUNS]]]   (default: build 8 2000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
clients=${2:-8}
runs=${3:-2000}
for program in "$build/cellexplore" "$build/tests/explore/explore_load"; do
  [[ -x "$program" ]] || { echo "no $program (build cellexplore first: make build)" >&2; exit 1; }
done

work=$(mktemp -d)
server=""
cleanup() {
  [[ -z "$server" ]] || { kill -TERM "$server" 2>/dev/null || true; wait "$server" || true; }
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/address"
"$build/cellexplore" "$root/examples/datap.txt" >"$work/address" 2>"$work/stderr" &
server=$!
read -r address <"$work/address"
"$build/tests/explore/explore_load" "$address" "$clients" "$runs"
kill -TERM "$server"
wait "$server"
server=""
grep -q 'stopped (SIGTERM)' "$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
