#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the normal build, then the sanitizer build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh
jobs=$(nproc)

# A preset of CMakePresets.json states every option the tests rely on, so a folder configured
# before by tools/demo.sh (tests off) is set right again; its ctest fails when it finds no tests.
build_and_test() {  # PRESET
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  # The tests' temporary folder is one of this run's own, so that what a test leaves behind is
  # seen (and fails the run) instead of piling up in /tmp. Open to all for traversal: some tests
  # run a program as an unprivileged user inside it.
  local scratch left
  scratch=$(mktemp -d)
  chmod 755 "$scratch"
  TMPDIR=$scratch ctest --preset "$1" -j "$jobs" || {
    rm -rf "$scratch"
    return 1
  }
  left=$(ls -A "$scratch")
  rm -rf "$scratch"
  if [ -n "$left" ]; then
    echo "the tests of $1 left these in their temporary folder:" $left >&2
    return 1
  fi
}

# Each stage's wall time, said when it ends and again together at the end.
timings=()
timed() {  # NAME COMMAND...
  local name=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
  echo "-- $name: $((SECONDS - start)) s"
}

echo "== build/: warnings as errors"
timed build/ build_and_test default
echo "== build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer"
timed build-asan/ build_and_test sanitizer

# Further stages (fuzzing, cross builds, ...), each a script of its own, run in name order.
for stage in tools/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $stage"
  timed "$stage" bash "$stage"
done

echo "== time per stage"
printf '%s\n' "${timings[@]}"
