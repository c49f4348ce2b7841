#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and CMake file of the repository opens with its SPDX licence line: the
# MIT licence, or the Bitstream Vera fonts licence for the glyph tables derived from DejaVu Sans
# Mono. Lists the files that do not, with the line to add.   Usage: spdx_lines.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files)
else
  # An unpacked source tree: everything but build folders and made packages.
  mapfile -t files < <(find . -path './build*' -prune -o -path ./packages -prune -o -path ./.git -prune \
    -o -type f -print | sed 's|^\./||')
fi
missing=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  case $file in
  gui/fonts/font*.cpp) want='// SPDX-License-Identifier: Bitstream-Vera' ;;
  *.cpp | *.h | *.c | *.dtsi) want='// SPDX-License-Identifier: MIT' ;;
  *.sh | *.sh.in | .ci/run | *CMakeLists.txt | *.cmake | *.cmake.in | *.pc.in | *Makefile)
    want='# SPDX-License-Identifier: MIT' ;;
  *) continue ;;
  esac
  # The first line, or the second after a #! line.
  opening=$(head -n 2 "$file" | sed -n '1{/^#!/d;p;q};p' | head -n 1)
  if [ "$opening" != "$want" ]; then
    echo "$file: its first line (after #!) should be: $want"
    missing=$((missing + 1))
  fi
done
[ "$missing" -eq 0 ] || {
  echo "$missing files without their licence line" >&2
  exit 1
}
