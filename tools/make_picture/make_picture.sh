#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds pic/time.bmp from tools/make_picture/make_picture.cpp. Run by hand after changing the
# artwork, then commit the picture (the end-to-end goldens show it too: tools/update-goldens.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror \
  "$top/tools/make_picture/make_picture.cpp" -o "$work/make_picture"
mkdir -p "$top/pic"
"$work/make_picture" "$top/pic/time.bmp"
echo "wrote $top/pic/time.bmp"
