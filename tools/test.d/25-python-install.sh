#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python module as its users get it: the package python3-lcdboard that the packages stage's
# tools/package.sh made, checked with lintian, unpacked into a folder of its own and imported
# from there by a script that runs the simulated board (a frame, an unchanged one, a key) and a
# luma program on its device.
# needs: 10-build 21-packages
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "python install stage: $*" >&2
  exit 1
}

if [ "$(dpkg --print-architecture)" != amd64 ]; then
  echo "-- python3-lcdboard: made on an amd64 machine, not on this $(dpkg --print-architecture) one"
  exit 0
fi
version=$(sed -n -E 's/^set\(CPACK_PACKAGE_VERSION "(.*)"\)$/\1/p' build/CPackConfig.cmake)
deb=packages/python3-lcdboard_"$version"_amd64.deb
[ -e "$deb" ] || LCD_WARNINGS_AS_ERRORS=ON tools/package.sh amd64 >/dev/null
[ -e "$deb" ] || fail "tools/package.sh made no $deb"
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "$report" >&2
  fail "lintian found faults in $deb"
fi
echo "lintian: no errors or warnings in $deb"
files=$(dpkg -c "$deb")
for file in usr/lib/python3/dist-packages/lcdboard/__init__.py \
  usr/lib/python3/dist-packages/lcdboard/luma.py; do
  grep -q " \./$file\$" <<<"$files" || fail "$deb holds no /$file"
done
grep -q ' \./usr/lib/python3/dist-packages/lcdboard/_lcdboard\.cpython-311-x86_64-linux-gnu\.so$' \
  <<<"$files" || fail "$deb holds no module"
depends=$(dpkg-deb -f "$deb" Depends)
for package in python3-pil python3-numpy; do
  grep -q "$package" <<<"$depends" || fail "$deb does not depend on $package"
done
dpkg-deb -f "$deb" Recommends | grep -q python3-luma.core || fail "$deb does not recommend python3-luma.core"

root=$work/root
dpkg -x "$deb" "$root"
run=$work/run
mkdir -p "$run"
# Only the unpacked package on the module path, none of the caller's simulator settings.
(cd "$run" && env -u PYTHONPATH $(env | grep -o '^BOARDSIM_[A-Z_]*' | sed 's/^/-u /') \
  PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
  BOARDSIM_OUT=out BOARDSIM_KEYS=K1@100+100 BOARDSIM_END=1000 /usr/bin/python3 - "$root" <<'PYTHON'
import sys
import lcdboard, lcdboard.luma
from PIL import Image
from luma.core.render import canvas

assert lcdboard.__file__.startswith(sys.argv[1]), lcdboard.__file__
with lcdboard.open(board="sim") as board:
    first = board.display(Image.new("RGB", (128, 128), (255, 0, 0)))
    again = board.display(Image.new("RGB", (128, 128), (255, 0, 0)))
    assert (first.pixel_bytes, again.pixel_bytes) == (32768, 0), (first, again)
    event = board.wait_event(timeout=1.0)
    assert (event.input, event.kind) == ("K1", "pressed"), event
    device = lcdboard.luma.device(board=board)
    with canvas(device) as draw:
        draw.rectangle((0, 0, 127, 127), fill=(0, 0, 255))
print("the unpacked module ran the simulated board")
PYTHON
) || fail "the script against the unpacked module failed"
[ -e "$run/out/report.txt" ] || fail "the run left no report"
python3=/usr/bin/python3
"$python3" -c "
from PIL import Image
import glob
glass = Image.open(glob.glob('$run/out/*-final.png')[0]).convert('RGB')
assert glass.getpixel((64, 64)) == (0, 0, 255), glass.getpixel((64, 64))
" || fail "the final snapshot does not show the luma drawing"
echo "python3-lcdboard: imported from the unpacked package, ran the simulated board and luma's canvas"
