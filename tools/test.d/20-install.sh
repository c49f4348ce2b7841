#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library as its users get it. Installs build/ into a staging prefix and builds the example
# out of tree against it, with find_package and with pkg-config; runs both on the simulated board
# with a key script and compares their snapshots with the example's goldens; the example links
# with the kernel and register backends too; programs of one's own read key events, draw text
# and pictures, and use the sysfs and spidev library through the installed library; the
# simulator's manual page names every setting. (21-packages.sh checks the Debian packages.)
# needs: 10-build
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
stage_name="install stage"
source tools/test.d/install-common.bash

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
# Every backend in one program (the examples' default): off a Pi, auto is the simulated board,
# which shows the same glass.
build_example_with boards "$work/with-boards"
run_example "$work/with-boards/build/status_screen"
run_example "$work/with-boards/pkg-config/status_screen"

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
