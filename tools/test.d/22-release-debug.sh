#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Release and Debug builds of everything compile, warnings as errors (no second test run):
# build-release/ and build-debug/; side by side under the test command's job server, whose job
# count the two share, one after the other otherwise.
# priority: low
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
source tools/jobs.sh

build() {  # PRESET
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" "${build_jobs[@]}" >"build-$1/build.log" 2>&1 ||
    { cat "build-$1/build.log"; return 1; }
  echo "build-$1/: built"
}

if [ ${#build_jobs[@]} -gt 0 ]; then
  build release
  build debug
  exit 0
fi
build release &
release=$!
status=0
build debug || status=1
wait "$release" || status=1
exit $status
