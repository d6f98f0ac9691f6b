#!/usr/bin/env bash
# scripts/install-packages with apt-get, dpkg-query, id and sudo replaced by
# stubs that log their calls: what it installs, how it gets root, what it says
# where it cannot, and that the README's apt-get line is its list.
#   install_packages_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
script=$source_dir/scripts/install-packages
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The README gives the packages of `make test` as one line to copy.
readme_line=$(grep -E '^ *sudo apt-get install ' "$source_dir/README.md" | sed 's/^ *//' || true)
[ "$readme_line" = "$(bash "$script" --print)" ] ||
  fail "README's apt-get line '$readme_line' is not the script's '$(bash "$script" --print)'"

# A machine where INSTALLED are the installed packages, the user has UID, sudo
# exists when SUDO is yes, and apt-get exits with APT_STATUS.
run_case() { # run_case NAME UID SUDO APT_STATUS INSTALLED ARGS...
  local name=$1 uid=$2 sudo=$3 apt_status=$4 installed=$5; shift 5
  local bin=$work/$name/bin
  mkdir -p "$bin"
  for tool in bash awk sed tr env cat grep; do ln -sf "$(command -v $tool)" "$bin/$tool"; done
  printf '#!/bin/bash\necho %s\n' "$uid" >"$bin/id"
  cat >"$bin/dpkg-query" <<STUB
#!/bin/bash
for p in $installed; do [ "\$p" = "\${@: -1}" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STUB
  printf '#!/bin/bash\necho "apt-get $*" >>%s/log\nexit %s\n' "$work/$name" "$apt_status" >"$bin/apt-get"
  if [ "$sudo" = yes ]; then
    printf '#!/bin/bash\necho "sudo $1" >>%s/log\nexec "$@"\n' "$work/$name" >"$bin/sudo"
  fi
  chmod +x "$bin"/*
  touch "$work/$name/log"
  set +e
  PATH=$bin "$bin/bash" "$script" "$@" >"$work/$name/out" 2>&1
  echo $? >"$work/$name/status"
  set -e
}
expect() { # expect NAME STATUS LOG-PATTERN OUTPUT-PATTERN ("-": nothing at all)
  local status; status=$(cat "$work/$1/status")
  [ "$status" = "$2" ] || fail "$1: exit status $status, expected $2: $(cat "$work/$1/out")"
  if [ "$3" = - ]; then
    [ ! -s "$work/$1/log" ] || fail "$1: called $(tr '\n' ';' <"$work/$1/log")"
  else
    grep -Eq -- "$3" "$work/$1/log" || fail "$1: calls $(tr '\n' ';' <"$work/$1/log") do not match $3"
  fi
  if [ "$4" = - ]; then
    [ ! -s "$work/$1/out" ] || fail "$1: printed $(cat "$work/$1/out")"
  else
    grep -Eq -- "$4" "$work/$1/out" || fail "$1: output '$(cat "$work/$1/out")' does not match $4"
  fi
}
everything=$(bash "$script" --print | sed 's/^sudo apt-get install --no-install-recommends //')
all_but_ceres=$(echo "$everything" | sed 's/libceres-dev//')

run_case root 0 no 0 "$all_but_ceres"
expect root 0 '^apt-get install -y --no-install-recommends libceres-dev$' 'installing libceres-dev'
run_case through-sudo 1000 yes 0 "$all_but_ceres"
expect through-sudo 0 '^sudo env' 'installing libceres-dev'
run_case no-sudo 1000 no 0 "$all_but_ceres"
expect no-sudo 1 - 'not root, no sudo'
grep -q '^  apt-get install --no-install-recommends libceres-dev$' "$work/no-sudo/out" || fail "no-sudo: the command to run as root is not shown"
run_case nothing-missing 1000 no 0 "$everything"
expect nothing-missing 0 - -
run_case apt-fails 0 no 100 "$all_but_ceres"
expect apt-fails 1 'apt-get update' 'could not install libceres-dev'
run_case optional-fails 0 no 100 "" cluster
expect optional-fails 0 'apt-get update' 'could not install slurm-wlm.*skipped'
run_case unknown-group 0 no 0 "" nonsense
expect unknown-group 1 - 'no group nonsense \(the groups: build tests'
run_case asked-group 0 no 0 "" python
expect asked-group 0 'install -y --no-install-recommends pybind11-dev python3-pybind11' 'installing pybind11-dev'

[ $failed = 0 ] && rm -rf "$work"
exit $failed
