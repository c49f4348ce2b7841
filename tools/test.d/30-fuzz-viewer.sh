#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the picture viewer for a bounded time with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang). Any crash, sanitizer report or broken check fails the stage.
# FUZZ_SECONDS sets the time (default 60).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz
# The fuzz target of the build (the preset states every option: clang, fuzzers on, tests off).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target viewer_fuzz >/dev/null
mkdir -p "$out/corpus"

# Seeds: a 2 x 2 picture in 24 and 32 bits, and one that ends inside its pixel data.
seed() {  # name bpp pixel-bytes
  local name=$1 bpp=$2 pixels=$3
  {
    printf 'BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
    printf '\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00'
    printf "\\x$(printf %02x "$bpp")\\x00"
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    head -c "$pixels" /dev/zero | tr '\0' '\125'
  } >"$out/corpus/$name"
}
seed rgb24 24 12
seed rgb32 32 16
seed short 24 7

"$out/viewer_fuzz" "$out/corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/" 2>"$out/fuzz.log" || {
  tail -n 60 "$out/fuzz.log"
  for artifact in "$out"/crash-* "$out"/timeout-* "$out"/oom-*; do
    [ -e "$artifact" ] || continue
    echo "== $artifact"
    "$out/viewer_fuzz" "$artifact" 2>&1 >/dev/null | grep -E 'viewer fault|ERROR|SUMMARY' || true
  done
  echo "viewer fuzzing found a fault (see $out/fuzz.log and the crash- file there)" >&2
  exit 1
}
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)' "$out/fuzz.log" || true
echo "viewer fuzzing: no fault in ${seconds} s"
