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
  # Every option the tests rely on is stated, so a folder configured before by tools/demo.sh
  # (tests off) is set right again.
  cmake -S . -B "$dir" -DLCD_WERROR=ON -DLCD_BUILD_TESTS=ON -DLCD_BUILD_BENCHMARKS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs")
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
timed build/ build_and_test build -DLCD_SANITIZE=OFF
echo "== build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer"
timed build-asan/ build_and_test build-asan -DLCD_SANITIZE=ON

# Further stages (fuzzing, cross builds, ...), each a script of its own, run in name order.
for stage in tools/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $stage"
  timed "$stage" bash "$stage"
done

echo "== time per stage"
printf '%s\n' "${timings[@]}"
