#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages: builds them for amd64, arm64 and armhf side by side (tools/package.sh),
# checks them with lintian, their contents, manual pages and copyright files, unpacks the amd64
# ones and runs the simulated demonstration through its launcher from an unrelated folder (the
# picture must show), lcd-doctor-sim's test, and the example against the unpacked library.
# needs: 10-build
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
stage_name="packages stage"
source tools/test.d/install-common.bash

# Every manual page a package's pages refer to under SEE ALSO is in that package.
see_also_installed() {  # DEB
  local root page name
  root=$(mktemp -d "$work/see-also-XXXX")
  dpkg -x "$1" "$root"
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    [ -e "$page" ] || continue
    for name in $(zcat "$page" | sed -n '/^\.SH SEE ALSO/,/^\.SH [^S]/p' |
      sed -n -E 's/^\.BR ([^ ]+) \(1\).*/\1/p'); do
      [ -e "$root/usr/share/man/man1/$name.1.gz" ] ||
        fail "$(basename "$page") in $(basename "$1") refers to $name(1), which that package does not hold"
    done
  done
}

# The packages are cross-built from an amd64 machine (tools/package.sh).
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  echo "-- Debian packages"
  # Each architecture's build is a folder of its own: under the test command's job server they
  # share its job count side by side, one after the other otherwise.
  source tools/jobs.sh
  if [ ${#build_jobs[@]} -eq 0 ]; then
    pids=()
    for arch in amd64 arm64 armhf; do
      LCD_WARNINGS_AS_ERRORS=ON tools/package.sh "$arch" >"$work/package-$arch.log" 2>&1 &
      pids+=($!)
    done
    for index in 0 1 2; do
      wait "${pids[$index]}" || { cat "$work"/package-*.log; fail "tools/package.sh failed"; }
    done
  else
    LCD_WARNINGS_AS_ERRORS=ON tools/package.sh amd64 arm64 armhf >/dev/null
  fi
  version=$(sed -n -E 's/^set\(CPACK_PACKAGE_VERSION "(.*)"\)$/\1/p' build/CPackConfig.cmake)
  debs=()
  for name in liblcdboard-dev_"$version"_amd64 lcdboard-sim_"$version"_amd64 \
    liblcdboard-dev_"$version"_arm64 lcdboard-pi_"$version"_arm64 \
    liblcdboard-dev_"$version"_armhf lcdboard-pi_"$version"_armhf; do
    [ -e "packages/$name.deb" ] || fail "tools/package.sh made no packages/$name.deb"
    debs+=("packages/$name.deb")
  done
  if ! report=$(lintian --fail-on error,warning "${debs[@]}" 2>&1); then
    echo "$report" >&2
    fail "lintian found faults"
  fi
  echo "lintian: no errors or warnings in ${debs[*]}"
  for arch in arm64 armhf; do
    pi_deb=packages/lcdboard-pi_"$version"_$arch.deb
    pi_files=$(dpkg -c "$pi_deb")
    for file in usr/bin/lcd-demo usr/bin/lcd-demo-kernel usr/bin/lcd-doctor usr/bin/lcd-show \
      usr/bin/lcd-keys \
      usr/share/man/man1/lcd-demo.1.gz usr/share/man/man1/lcd-demo-kernel.1.gz \
      usr/share/man/man1/lcd-doctor.1.gz usr/share/man/man1/lcd-show.1.gz \
      usr/share/man/man1/lcd-keys.1.gz usr/lib/udev/rules.d/65-lcd-keys.rules \
      usr/lib/systemd/system/lcd-keys.service usr/lib/firmware/lcdboard,panel.bin \
      usr/lib/lcdboard/overlays/lcdboard-panel.dtbo usr/lib/lcdboard/overlays/lcdboard-keys.dtbo; do
      grep -q " \./$file\$" <<<"$pi_files" || fail "$pi_deb holds no /$file"
    done
    # The picture the programs show, byte for byte.
    dpkg --fsys-tarfile "$pi_deb" | tar -xO ./usr/share/lcdboard/pic/time.bmp 2>/dev/null |
      cmp -s - pic/time.bmp || fail "$pi_deb holds no /usr/share/lcdboard/pic/time.bmp as pic/time.bmp"
    # lcd-keys' unit is there to be enabled by hand: nothing in the package enables or starts it.
    control=$work/pi-control-$arch
    dpkg -e "$pi_deb" "$control"
    ! grep -qs -e systemctl -e deb-systemd "$control"/* || fail "$pi_deb enables lcd-keys"
    dpkg --fsys-tarfile "$pi_deb" | tar -xO ./usr/lib/systemd/system/lcd-keys.service |
      grep -qx 'ExecStart=/usr/bin/lcd-keys' || fail "lcd-keys.service does not start /usr/bin/lcd-keys"
    # The display mode's overlays reach the boot partition when installed and leave with it.
    grep -q '/boot/firmware/overlays' "$control/postinst" && grep -q '/boot/firmware/overlays' "$control/postrm" ||
      fail "$pi_deb does not copy the overlays to /boot/firmware/overlays and remove them"
  done
  echo "lcdboard-pi holds its programs, their manual pages, the picture, lcd-keys' rule and unit (not enabled), the panel's firmware and the overlays (arm64, armhf)"
  for deb in "${debs[@]}"; do
    see_also_installed "$deb"
  done
  echo "every manual page a package refers to is in that package"
  # The copyright files are machine-readable, and put under the GPL-3 exactly the programs that
  # link the bcm2835 library (found by a message format of its own in their bytes), nothing else.
  for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright")
    head -n 1 <<<"$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "the copyright file of $deb is not in the machine-readable format"
    grep -qx 'License: MIT' <<<"$copyright" && grep -qx 'License: Bitstream-Vera' <<<"$copyright" ||
      fail "the copyright file of $deb does not name the MIT and the Bitstream Vera licences"
    unpacked=$(mktemp -d "$work/copyright-XXXX")
    dpkg -x "$deb" "$unpacked"
    linking=$(cd "$unpacked" && find . -type f -perm -u+x -printf '%P\n' | sort |
      while read -r file; do
        ! grep -qaF 'bcm2835_init: %s mmap failed: %s' "$file" || echo "$file"
      done | tr '\n' ' ')
    under_gpl=$(awk '/^Files:/ { files = substr($0, 8) } /^License: GPL-3$/ { print files }' <<<"$copyright" |
      tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$linking" = "$under_gpl" ] ||
      fail "$deb: the programs that link the bcm2835 library are '$linking', the GPL-3 names '$under_gpl'"
    if [ -z "$linking" ] && grep -q 'GPL' <<<"$copyright"; then
      fail "the copyright file of $deb names the GPL, but nothing in it links the bcm2835 library"
    fi
  done
  echo "the copyright files: MIT, the fonts' licence, and the GPL-3 for exactly the programs that link the bcm2835 library"

  root=$work/root
  for deb in packages/liblcdboard-dev_"$version"_amd64.deb packages/lcdboard-sim_"$version"_amd64.deb; do
    dpkg -x "$deb" "$root"
  done
  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  (cd "$elsewhere" && env "${unset_board[@]}" "$root/usr/bin/lcd-demo-sim" >stdout) ||
    fail "the unpacked lcd-demo-sim ended with status $?"
  same_picture "$elsewhere/sim-out/02-picture.png" tests/e2e/golden/picture.png
  [ ! -e "$root/usr/share/lcdboard/sim-out" ] || fail "lcd-demo-sim wrote into its data folder"
  echo "the unpacked lcd-demo-sim shows the picture and writes into the caller's folder"
  (cd "$elsewhere" && env "${unset_board[@]}" "$root/usr/bin/lcd-doctor-sim" --test >doctor) ||
    fail "the unpacked lcd-doctor-sim --test ended with status $?"
  same_picture "$elsewhere/sim-out/01-test-pattern.png" tests/doctor/golden/test-pattern.png
  echo "the unpacked lcd-doctor-sim passes its checks and draws its test pattern"
  (cd "$elsewhere" && env "${unset_board[@]}" BOARDSIM_OUT=show-out "$root/usr/bin/lcd-show" \
    --background ff0000 --text "lcd-show" >show.out 2>show.err) ||
    fail "the unpacked lcd-show ended with status $?: $(cat "$elsewhere/show.err")"
  shown=$(ls "$elsewhere"/show-out/*final.png 2>/dev/null | head -n 1)
  [ -n "$shown" ] || fail "the unpacked lcd-show left no final snapshot in show-out/"
  /usr/bin/python3 -c "
import sys
from PIL import Image
glass = Image.open(sys.argv[1]).convert('RGB')
assert glass.getpixel((127, 127)) == (255, 0, 0), glass.getpixel((127, 127))
" "$shown" || fail "the unpacked lcd-show's snapshot is not red in its corner"
  echo "the unpacked lcd-show runs on the simulated board from the caller's folder"

  # The dev package's documents: the README, the API guide, and the examples, which build as they
  # stand against the unpacked package.
  doc=$root/usr/share/doc/liblcdboard-dev
  for file in README.md api.md examples/status_screen/CMakeLists.txt examples/status_screen/Makefile \
    examples/status_screen/status_screen.cpp examples/status_screen/golden/final.png \
    examples/animation/CMakeLists.txt examples/animation/animation.cpp; do
    [ -s "$doc/$file" ] || fail "liblcdboard-dev holds no /usr/share/doc/liblcdboard-dev/$file"
  done
  cmp -s "$doc/README.md" README.md || fail "liblcdboard-dev's README.md is not the tree's"
  cmake -S "$doc/examples/status_screen" -B "$work/with-package/build" -DBOARD=boardsim \
    -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
  cmake --build "$work/with-package/build" >/dev/null
  run_example "$work/with-package/build/status_screen"
  echo "liblcdboard-dev holds the README, the API guide and the examples, which build against it"
else
  echo "-- Debian packages: made on an amd64 machine, not on this $(dpkg --print-architecture) one"
fi
