#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the glyph tables gui/fonts/font*.cpp from the designs gui/fonts/designs/font*.txt.
#   tools/fontgen/generate.sh              the tables from the designs
#   tools/fontgen/generate.sh --rasterise  first rasterise missing designs from DejaVu Sans Mono
#                                          (packages libfreetype-dev, fonts-dejavu-core)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
build=${FONTGEN_BUILD:-$top/build-fontgen}
cmake -S tools/fontgen -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" >/dev/null
if [ "${1:-}" = --rasterise ]; then
  "$build/font_rasterise" /usr/share/fonts/truetype/dejavu gui/fonts/designs
fi
for size in 8 12 16 20 24; do
  "$build/font_tables" "gui/fonts/designs/font$size.txt" "gui/fonts/font$size.cpp"
done
clang-format -i gui/fonts/font*.cpp
