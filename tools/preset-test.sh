#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a preset's folder and runs its suites with ctest:  tools/preset-test.sh PRESET
# (default: build/, sanitizer: build-asan/; the stages 10-build and 11-asan of tools/test.sh).
# The preset states every option the tests rely on, so a folder configured before by
# tools/demo.sh (tests off) is set right again; its ctest fails when it finds no tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ $# -eq 1 ] || { echo "usage: $0 PRESET" >&2; exit 2; }
preset=$1
source tools/jobs.sh

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "${build_jobs[@]}"
# The tests' temporary folder is one of this run's own, so that what a test leaves behind is seen
# (and fails the run) instead of piling up in /tmp. Open to all for traversal: some tests run a
# program as an unprivileged user inside it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
TMPDIR=$scratch ctest --preset "$preset" -j "$jobs"
left=$(ls -A "$scratch")
if [ -n "$left" ]; then
  echo "the tests of $preset left these in their temporary folder:" $left >&2
  exit 1
fi
