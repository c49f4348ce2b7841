#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library as its users get it. Installs build/ into a staging prefix and builds the example
# out of tree against it, with find_package and with pkg-config; runs both on the simulated board
# with a key script and compares their snapshots with the example's goldens; a program of one's
# own reads key events through the installed library. Builds the Debian
# packages for amd64, arm64 and armhf, checks them with lintian, unpacks the amd64 ones and runs the
# simulated demonstration through its launcher from an unrelated folder (the picture must show)
# and the example against the unpacked library; the example links with the kernel backend too,
# and the Pi's package holds both programs. Last, the Release and Debug builds of
# everything compile (no second test run).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$top/examples/status_screen

# A program started here sees none of the caller's simulator settings.
unset_board=()
for name in $(env | grep -o '^BOARDSIM_[A-Z_]*' || true); do
  unset_board+=(-u "$name")
done

fail() {
  echo "install stage: $*" >&2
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

echo "-- the example against an installed tree"
stage=$work/stage
cmake --install build --prefix "$stage" >/dev/null
pc_folder=$(dirname "$(find "$stage" -name lcdboard-boardsim.pc)")

# The example's Makefile in DIR with a backend, and make's options.
make_example() {  # DIR BACKEND OPTION...
  PKG_CONFIG_PATH=$pc_folder make -s -C "$1" -f "$example/Makefile" VPATH="$example" BOARD="$2" \
    "${@:3}"
}

# The example with a backend, built both ways into DIR/build and DIR/pkg-config.
build_example_with() {  # BACKEND DIR
  cmake -S "$example" -B "$2/build" -DBOARD="$1" -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
  cmake --build "$2/build" >/dev/null
  mkdir -p "$2/pkg-config"
  make_example "$2/pkg-config" "$1" CXXFLAGS="-O2 -Wall -Wextra -Werror"
  echo "the example links with lcdboard::$1 and lcdboard-$1.pc"
}

build_example_with boardsim "$work/with-boardsim"
run_example "$work/with-boardsim/build/status_screen"
run_example "$work/with-boardsim/pkg-config/status_screen"

# The animation, built both ways like the status screen, runs its frames and ends on a black
# panel, the status screen's last picture too.
animation=$top/examples/animation
cmake -S "$animation" -B "$work/animation/build" -DBOARD=boardsim -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/animation/build" >/dev/null
mkdir -p "$work/animation/pkg-config"
PKG_CONFIG_PATH=$pc_folder make -s -C "$work/animation/pkg-config" -f "$animation/Makefile" \
  VPATH="$animation" BOARD=boardsim CXXFLAGS="-O2 -Wall -Wextra -Werror"
for program in "$work/animation/build/animation" "$work/animation/pkg-config/animation"; do
  run=$(mktemp -d "$work/run-XXXX")
  (cd "$run" && env "${unset_board[@]}" BOARDSIM_OUT=out BOARDSIM_KEYS= BOARDSIM_END=60000 "$program" --frames 40 \
    >stdout) || fail "$program ended with status $?"
  grep -q '^SPI clock 15.625 MHz$' "$run/stdout" || fail "$program said: $(cat "$run/stdout")"
  same_picture "$(ls "$run"/out/*-final.png)" "$example/golden/final.png"
done
echo "the animation runs its frames on lcdboard::boardsim, built both ways"

# The kernel backend runs only on a Pi, so it is built and not run here.
build_example_with kernelboard "$work/with-kernelboard"

# The Makefile keeps a build while BOARD stays, and builds anew when it changes.
make_example "$work/with-boardsim/pkg-config" boardsim -q ||
  fail "the example's Makefile builds anew with BOARD unchanged"
if make_example "$work/with-boardsim/pkg-config" kernelboard -q; then
  fail "the example's Makefile keeps the boardsim build when BOARD=kernelboard"
fi
echo "the example's Makefile builds anew when BOARD changes"

# The register backend carries the guard that keeps the bcm2835 library off boards it cannot
# drive: off a Pi the example refuses to start before the library maps anything. It runs as an
# unprivileged user all the same, so that a missing guard could not reach /dev/mem.
build_example_with bcm2835 "$work/with-bcm2835"
if [ ! -e /sys/firmware/devicetree/base/compatible ]; then
  chmod 755 "$work"
  for program in "$work/with-bcm2835/build/status_screen" "$work/with-bcm2835/pkg-config/status_screen"; do
    status=0
    (cd / && setpriv --reuid=65534 --regid=65534 --clear-groups "$program" --fixed \
      >"$work/bcm2835.out" 2>"$work/bcm2835.err") || status=$?
    [ "$status" -eq 1 ] && grep -q '^status_screen: no device tree: not a Raspberry Pi' "$work/bcm2835.err" ||
      fail "$program (status $status) did not refuse this PC: $(cat "$work/bcm2835.err")"
  done
  echo "the example linked with lcdboard::bcm2835 refuses a PC before mapping anything"
fi

# The sysfs and spidev library alone, with its installed headers, both ways. The program is only
# asked for its usage: it would touch this machine's own GPIO and SPI otherwise.
user=$top/tests/install/sysfs_spidev_user
cmake -S "$user" -B "$work/sysfs-spidev/build" -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/sysfs-spidev/build" >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Wall -Wextra -Werror "$user/sysfs_spidev_user.cpp" -o "$work/sysfs-spidev/pkg-config" \
  $(PKG_CONFIG_PATH=$pc_folder pkg-config --cflags --libs lcdboard-sysfs-spidev)
for program in "$work/sysfs-spidev/build/sysfs_spidev_user" "$work/sysfs-spidev/pkg-config"; do
  "$program" | grep -q '^usage: sysfs_spidev_user' || fail "$program did not run"
done
echo "a program links lcdboard::sysfs_spidev and lcdboard-sysfs-spidev.pc alone"

# Key events in a program of one's own: it links with each backend both ways, and on the
# simulated board reads a held key's press, repeats and release.
user=$top/tests/install/key_events_user
cmake -S "$user" -B "$work/key-events/build" -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/key-events/build" >/dev/null
for backend in boardsim kernelboard bcm2835; do
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -Wall -Wextra -Werror "$user/key_events_user.cpp" \
    -o "$work/key-events/pkg-config-$backend" \
    $(PKG_CONFIG_PATH=$pc_folder pkg-config --cflags --libs lcdboard-$backend)
done
for program in "$work/key-events/build/key_events_user_boardsim" "$work/key-events/pkg-config-boardsim"; do
  events=$(cd "$work" && env "${unset_board[@]}" BOARDSIM_OUT="$work/key-events/out" \
    BOARDSIM_KEYS=K1@100+650 BOARDSIM_END=3000 "$program" | tr '\n' ,)
  [ "$events" = "K1 press,K1 repeat,K1 repeat,K1 release," ] ||
    fail "$program read the events $events"
done
echo "a program of one's own reads key events through lcdboard::keys and links with each backend"

# UTF-8 text and pictures in a program of one's own, on the simulated board, both ways: the
# snapshot of each shows the text over the picture.
user=$top/tests/install/media_user
cmake -S "$user" -B "$work/media/build" -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/media/build" >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Wall -Wextra -Werror "$user/media_user.cpp" -o "$work/media/pkg-config" \
  $(PKG_CONFIG_PATH=$pc_folder pkg-config --cflags --libs lcdboard-media lcdboard-boardsim)
for program in "$work/media/build/media_user" "$work/media/pkg-config"; do
  rm -rf "$work/media/out"
  said=$(cd "$work" && env "${unset_board[@]}" BOARDSIM_OUT="$work/media/out" "$program" \
    "$top/pic/time.bmp") || fail "$program ended with status $?"
  grep -q '^text [1-9][0-9]* pixels wide$' <<<"$said" || fail "$program said: $said"
  [ -e "$work/media/out/01-final.png" ] || fail "$program left no snapshot"
done
echo "a program of one's own draws UTF-8 text and a picture through lcdboard::media, both ways"

# The simulator's manual page names every setting the simulator reads.
page=$(find "$stage" -name lcd-demo-sim.1.gz)
[ -n "$page" ] || fail "the install holds no lcd-demo-sim.1.gz"
for variable in $(grep -o '"BOARDSIM_[A-Z_]*"' sim/run/settings.cpp | tr -d '"' | sort -u); do
  zcat "$page" | grep -qE "^\.BR? (.*[ \"])?$variable([ \",]|\$)" || fail "lcd-demo-sim(1) does not document $variable"
done
echo "lcd-demo-sim(1) documents every BOARDSIM_ setting"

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
  LCD_WARNINGS_AS_ERRORS=ON tools/package.sh amd64 arm64 armhf >/dev/null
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
  # The copyright files are machine-readable; only the Pi's names the GPL-3, for lcd_demo, which
  # links the bcm2835 library.
  for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright")
    head -n 1 <<<"$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "the copyright file of $deb is not in the machine-readable format"
    grep -qx 'License: MIT' <<<"$copyright" && grep -qx 'License: Bitstream-Vera' <<<"$copyright" ||
      fail "the copyright file of $deb does not name the MIT and the Bitstream Vera licences"
    if [ "$name" = lcdboard-pi ]; then
      grep -A3 -x 'Files: usr/libexec/lcdboard/lcd_demo' <<<"$copyright" | grep -qx 'License: GPL-3' ||
        fail "the copyright file of $deb does not put lcd_demo under the GPL-3"
    elif grep -q 'GPL' <<<"$copyright"; then
      fail "the copyright file of $deb names the GPL, but nothing in it links the bcm2835 library"
    fi
  done
  echo "the copyright files: MIT, the fonts' licence, and the GPL-3 for lcd_demo in lcdboard-pi"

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

  cmake -S "$example" -B "$work/with-package/build" -DBOARD=boardsim -DCMAKE_PREFIX_PATH="$root/usr" \
    >/dev/null
  cmake --build "$work/with-package/build" >/dev/null
  run_example "$work/with-package/build/status_screen"
else
  echo "-- Debian packages: made on an amd64 machine, not on this $(dpkg --print-architecture) one"
fi

echo "-- Release and Debug builds compile"
for preset in release debug; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  echo "build-$preset/: built"
done
