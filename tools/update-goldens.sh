#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the golden snapshots in tests/e2e/golden/ from a default run of lcd_demo_sim, and
# lcd-doctor's test pattern in tests/doctor/golden/ from lcd_doctor_sim --test.
# Run it after an intended change of what the demonstration draws, open the new PNGs to see
# that they are right, then commit them.   Usage: tools/update-goldens.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build}
cmake -S . -B "$build" >/dev/null
source tools/jobs.sh
cmake --build "$build" "${build_jobs[@]}" --target lcd_demo_sim lcd_doctor_sim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pic"
cp pic/time.bmp "$work/pic/"
unset_board=()
for name in $(env | grep -o '^BOARDSIM_[A-Z_]*' || true); do
  unset_board+=(-u "$name")
done
(cd "$work" && env "${unset_board[@]}" BOARDSIM_OUT="$work/out" "$top/$build/lcd_demo_sim" >/dev/null)

# The snapshots with goldens, and their goldens' names: the list the tests compare against,
# kDefaultRunGoldens in tests/support/snapshot_files.h.
pairs=$(sed -n '/kDefaultRunGoldens\[\] = {/,/};/p' tests/support/snapshot_files.h |
  sed -n -E 's/^ *\{"([^"]+)", "([^"]+)"\},?$/\1 \2/p')
[ -n "$pairs" ] || {
  echo "no golden snapshots found in tests/support/snapshot_files.h" >&2
  exit 1
}
golden=tests/e2e/golden
mkdir -p "$golden"
while read -r snapshot name; do
  cp "$work/out/$snapshot" "$golden/$name"
  echo "$golden/$name <- $snapshot"
done <<<"$pairs"

(cd "$work" && env "${unset_board[@]}" BOARDSIM_OUT="$work/doctor" "$top/$build/lcd_doctor_sim" --test \
  >/dev/null)
mkdir -p tests/doctor/golden
cp "$work/doctor/01-test-pattern.png" tests/doctor/golden/test-pattern.png
echo "tests/doctor/golden/test-pattern.png <- 01-test-pattern.png"
