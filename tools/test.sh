#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the sanitizer build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh
jobs=$(nproc)

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DLCD_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== build/: warnings as errors"
build_and_test build
echo "== build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer"
build_and_test build-asan -DLCD_SANITIZE=ON

# Further stages (fuzzing, cross builds, ...), each a script of its own, run in name order.
for stage in tools/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $stage"
  bash "$stage"
done
