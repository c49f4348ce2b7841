# SPDX-License-Identifier: MIT
# Sourced by the install stages (20-install.sh, 21-packages.sh) from the top folder: a folder of
# the stage's own, the example and the comparison of its snapshots with its goldens, and the
# environment without the caller's simulator settings. Sets stage_name before: its messages
# start with it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$top/examples/status_screen

# A program started here sees none of the caller's simulator settings.
unset_board=()
for name in $(env | grep -o '^BOARDSIM_[A-Z_]*' || true); do
  unset_board+=(-u "$name")
done

fail() {
  echo "$stage_name: $*" >&2
  exit 1
}

# The programs of build/ this stage uses; the test command builds them there.
for program in build/png_diff; do
  [ -x "$program" ] || fail "$program is missing: build/ was not built with tests (run tools/test.sh)"
done

same_picture() {  # GOT WANT
  build/png_diff "$1" "$2" || fail "$1 is not the picture $2"
}

# The status screen with fixed values: page 1, K1 turns to page 2 and back, K3 ends it.
run_example() {  # PROGRAM
  local run
  run=$(mktemp -d "$work/run-XXXX")
  (cd "$run" && env "${unset_board[@]}" BOARDSIM_OUT=out \
    BOARDSIM_KEYS=K1@100+600,K1@1000+600,K3@1900+300 BOARDSIM_END=5000 "$1" --fixed >stdout) ||
    fail "$1 ended with status $?"
  local snapshots
  snapshots=$(cd "$run/out" && echo *.png)
  [ "$snapshots" = "01-key-map.png 02-K1-held.png 03-K1-held.png 04-final.png" ] ||
    fail "$1 left the snapshots $snapshots"
  same_picture "$run/out/01-key-map.png" "$example/golden/clock-page.png"
  same_picture "$run/out/02-K1-held.png" "$example/golden/load-page.png"
  same_picture "$run/out/03-K1-held.png" "$example/golden/clock-page.png"
  same_picture "$run/out/04-final.png" "$example/golden/final.png"
  echo "$1: snapshots as the goldens"
}

