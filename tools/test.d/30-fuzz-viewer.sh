#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the picture viewer, and beside it the media layer's picture decoders, for a bounded time
# with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer (clang). Any crash,
# sanitizer report or broken check fails the stage. FUZZ_SECONDS sets the time (default 60).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz
# The fuzz target of the build (the preset states every option: clang, fuzzers on, tests off).
cmake --preset fuzz >/dev/null
targets=(viewer_fuzz)
# (The decoders' target is there where the media layer's libraries are.)
known=$(cmake --build --preset fuzz --target help)
if grep -q '^\.\.\. picture_fuzz$' <<<"$known"; then
  targets+=(picture_fuzz)
fi
source tools/jobs.sh
cmake --build --preset fuzz "${build_jobs[@]}" --target "${targets[@]}" >/dev/null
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

# fuzz NAME CORPUS WHAT: runs build-fuzz/NAME on the corpus; on a fault shows the log's tail and
# what each artifact breaks, and fails.
fuzz() {
  local name=$1 corpus=$2 what=$3
  "$out/$name" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/$name-" 2>"$out/$name.log" || {
    tail -n 60 "$out/$name.log"
    for artifact in "$out/$name"-crash-* "$out/$name"-timeout-* "$out/$name"-oom-*; do
      [ -e "$artifact" ] || continue
      echo "== $artifact"
      "$out/$name" "$artifact" 2>&1 >/dev/null | grep -E 'fault|ERROR|SUMMARY' || true
    done
    echo "$what fuzzing found a fault (see $out/$name.log and the crash- file there)" >&2
    return 1
  }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)' "$out/$name.log" || true
  echo "$what fuzzing: no fault in ${seconds} s"
}

# The decoders' seeds: a small file of each kind (tests/fuzz/picture_seeds), side by side with
# the viewer on a core of its own.
pictures=0
if [ "${#targets[@]}" -gt 1 ]; then
  mkdir -p "$out/picture-corpus"
  cp tests/fuzz/picture_seeds/* "$out/picture-corpus/"
  fuzz picture_fuzz "$out/picture-corpus" "picture decoder" >"$out/picture_fuzz.out" 2>&1 &
  pictures=$!
fi
status=0
fuzz viewer_fuzz "$out/corpus" viewer || status=1
if [ "$pictures" -ne 0 ]; then
  wait "$pictures" || status=1
  cat "$out/picture_fuzz.out"
fi
exit "$status"
