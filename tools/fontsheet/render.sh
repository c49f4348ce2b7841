#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders a sheet of every font's glyphs from the tables in gui/fonts/ to PNG files.
#   tools/fontsheet/render.sh [OUT_DIR]    default /tmp/fontsheets; prints the files written
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/fontsheets}
build=${FONTSHEET_BUILD:-$top/build-fontsheet}
cmake -S "$top/tools/fontsheet" -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$out"
"$build/fontsheet" "$out"
ls "$out"/font*.png
