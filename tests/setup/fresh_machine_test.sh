#!/usr/bin/env bash
# `make example` on a machine with nothing but a compiler, CMake and make:
# the companion programs' libraries (Boost, Ceres, PLplot, SQLite) and the
# test frameworks are hidden from CMake. The configure step names the package
# of each one missing, only cellbalance is built, and it runs the example to
# the same bytes as the full build's cellbalance.
#   fresh_machine_test.sh SOURCE_DIR BUILD_DIR CELLBALANCE WERROR
set -euo pipefail
source_dir=$1 build_dir=$2 reference=$3 werror=$4
# Not a part of a surrounding make's job server or its variables.
unset MAKEFLAGS MFLAGS MAKELEVEL

rm -rf "$build_dir"
hidden=""
for package in Boost Ceres PkgConfig SQLite3 GTest benchmark; do
  hidden="$hidden -DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"
done
log=$build_dir.log
if ! make -C "$source_dir" --no-print-directory example BUILD="$build_dir" JOBS=2 WERROR="$werror" CMAKE_ARGS="$hidden" >"$log" 2>&1; then
  cat "$log"; echo "make example failed with the libraries hidden"; exit 1
fi

failed=0
for package in libboost-dev libceres-dev libplplot-dev libsqlite3-dev libgtest-dev; do
  if [ "$(grep -c -- "not found ($package" "$log")" != 1 ]; then
    echo "the configure step does not name $package once in a line of its own"; failed=1
  fi
done
grep -q 'exit status 0)$' "$log" || { echo "the example did not run to exit status 0"; failed=1; }
for program in cellsweep cellsens cellplot cellfit; do
  [ ! -e "$build_dir/$program" ] || { echo "$program was built although its libraries are hidden"; failed=1; }
done

# The same bytes as the cellbalance of the full build.
reference_dir=$build_dir-reference
rm -rf "$reference_dir" && mkdir -p "$reference_dir"
cp "$source_dir/examples/datap.txt" "$reference_dir/"
(cd "$reference_dir" && "$reference" >/dev/null 2>&1) || true
cmp "$reference_dir/resp.txt" "$build_dir/example/resp.txt" || { echo "the example's resp.txt differs from the full build's"; failed=1; }

# Everything else that configures without the libraries builds too.
if ! cmake --build "$build_dir" -j 2 >>"$log" 2>&1; then
  tail -40 "$log"; echo "the whole build failed with the libraries hidden"; failed=1
fi

[ $failed = 0 ] || { echo "--- make example's output:"; cat "$log"; exit 1; }
rm -rf "$build_dir" "$reference_dir" "$log"
