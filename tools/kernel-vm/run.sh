#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kernel build against the real Linux kernel: boots Debian's own arm64 kernel under
# qemu-system-aarch64 (machine virt, TCG) with a small initramfs, in which simulated GPIO chips
# (gpio-sim) stand for the header's pins and the kernel's spi-gpio driver bit-bangs an SPI bus
# over more of them for /dev/spidev0.0. The arm64 lcd_demo_kernel, lcd_demo and lcd_doctor run
# there as on a Pi; tools/kernel-vm/guest-init.sh holds the cases, which report on the serial
# console. Fails naming each case that fell short, with its evidence.
#
# Downloads (the kernel's packages, about 220 MB) and what is built from them are cached in
# $LCDBOARD_VM_CACHE, by default /var/cache/lcdboard-vm as root and
# ${XDG_CACHE_HOME:-~/.cache}/lcdboard-vm otherwise, outside the clone so that a fresh clone
# reuses them. Each kernel version has a folder of its own there; older ones are removed.
set -euo pipefail
if [ "$(dpkg --print-architecture)" != amd64 ]; then
  # The arm64 programs come from the cross build of a PC (the presets' build-arm64/).
  echo "kernel-vm: $(dpkg --print-architecture) machine: the stage runs on an amd64 build machine"
  exit 0
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
here=$top/tools/kernel-vm
cd "$top"

# Cases that fail for a known fault not yet fixed, by the start of their names: reported with
# their evidence, but the stage does not fail. None at present.
known_failures=()

if [ "$(id -u)" -eq 0 ]; then
  cache=${LCDBOARD_VM_CACHE:-/var/cache/lcdboard-vm}
else
  cache=${LCDBOARD_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lcdboard-vm}
fi
source tools/jobs.sh

# The cross compiler, arm64 multiarch and the test packages (qemu-system-arm, dtc).
source tools/cross-setup.sh arm64 >/dev/null

# ---- The kernel: Debian's current arm64 build and the source of the same version ----
# choose_kernel: the version the package lists name; sets image, release, version, series, kernel.
choose_kernel() {
  image=$(apt-cache depends linux-image-arm64:arm64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[^:]*\).*/\1/p' | head -1)
  [ -n "$image" ] || { echo "kernel-vm: no linux-image-arm64 in the package lists" >&2; exit 1; }
  release=${image#linux-image-}                                  # e.g. 6.1.0-59-arm64
  version=$(apt-cache show "$image:arm64" | sed -n 's/^Version: //p' | head -1)
  series=$(sed -E 's/^([0-9]+\.[0-9]+)\..*/\1/' <<<"$version")  # 6.1
  kernel=$cache/$release
}
# Runs side by side (two clones tested at once) share the cache: each holds the lock shared while
# it uses a kernel's folder, and alone while it fetches, builds or removes one.
mkdir -p "$cache"
exec {cache_lock}>"$cache/.lock"
flock -s "$cache_lock"
choose_kernel
if [ ! -e "$kernel/ready" ]; then
  flock -x "$cache_lock"
fi
if [ ! -e "$kernel/ready" ]; then
  # Before downloading, the lists as the archive has them now (older ones name files it may no
  # longer hold).
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q >/dev/null ||
    echo "kernel-vm: the package lists could not be read anew; going on with these" >&2
  choose_kernel
fi
if [ ! -e "$kernel/ready" ]; then
  echo "kernel-vm: fetching and building for $release ($version) into $kernel"
  rm -rf "$kernel"
  mkdir -p "$kernel/debs" "$kernel/root" "$kernel/src" "$kernel/modules"
  # apt's sandbox user must be able to write the downloads.
  chmod 0777 "$kernel/debs"
  (cd "$kernel/debs" && apt-get download -q \
    "$image:arm64=$version" "linux-headers-$release:arm64=$version" \
    "linux-headers-${release%-arm64}-common=$version" "linux-kbuild-$series=$version" \
    "linux-source-$series=$version" busybox-static:arm64)
  for deb in "$kernel"/debs/*.deb; do dpkg -x "$deb" "$kernel/root"; done
  tar -xJf "$kernel/root/usr/src/linux-source-$series.tar.xz" -C "$kernel/src" --strip-components=1 \
    "linux-source-$series/drivers/gpio/gpio-sim.c" "linux-source-$series/drivers/gpio/gpiolib.h" \
    "linux-source-$series/kernel/irq/irq_sim.c"
  rm "$kernel/root/usr/src/linux-source-$series.tar.xz"

  # gpio-sim and the interrupt simulator it needs are not enabled in Debian's kernel: both are
  # built out of tree. irq_to_desc is not exported to modules, so the simulator raises its
  # interrupts through generic_handle_irq instead.
  module=$kernel/modules/build
  mkdir -p "$module"
  cp "$kernel/src/drivers/gpio/gpio-sim.c" "$kernel/src/drivers/gpio/gpiolib.h" "$module/"
  sed 's/handle_simple_irq(irq_to_desc(irqnum));/generic_handle_irq(irqnum);/' \
    "$kernel/src/kernel/irq/irq_sim.c" >"$module/irq_sim.c"
  grep -q 'generic_handle_irq(irqnum);' "$module/irq_sim.c" ||
    { echo "kernel-vm: irq_sim.c no longer has the expected interrupt call" >&2; exit 1; }
  printf '\nMODULE_LICENSE("GPL");\n' >>"$module/irq_sim.c"
  echo 'obj-m := irq_sim.o gpio-sim.o' >"$module/Kbuild"
  # The headers' Makefile names the common headers by their installed path.
  headers=$kernel/root/usr/src/linux-headers-$release
  common=$kernel/root/usr/src/linux-headers-${release%-arm64}-common
  sed "s|/usr/src/linux-headers-${release%-arm64}-common|$common|" "$headers/Makefile" >"$headers/Makefile.cache"
  make -s -C "$headers" -f Makefile.cache M="$module" ARCH=arm64 CROSS_COMPILE=aarch64-linux-gnu- \
    "${build_jobs[@]}" modules
  cp "$module/irq_sim.ko" "$module/gpio-sim.ko" "$kernel/modules/"
  for name in fs/configfs/configfs drivers/spi/spi-bitbang drivers/spi/spi-gpio; do
    cp "$kernel/root/lib/modules/$release/kernel/$name.ko" "$kernel/modules/"
  done
  touch "$kernel/ready"
  # Only the current kernel is kept.
  for old in "$cache"/*/; do
    [ "${old%/}" = "$kernel" ] || rm -rf "$old"
  done
fi
flock -s "$cache_lock"

# The display mode's drivers: panel-mipi-dbi and the MIPI DBI helpers it needs are not enabled in
# Debian's kernel either; both are built out of tree from the same source (the source package is
# kept among the downloads).
if [ ! -e "$kernel/display-ready" ]; then
  echo "kernel-vm: building panel-mipi-dbi and drm_mipi_dbi for $release"
  display_src=$kernel/modules/display-build
  rm -rf "$display_src"
  mkdir -p "$display_src"
  dpkg-deb --fsys-tarfile "$kernel"/debs/linux-source-"$series"_*.deb |
    tar -xO "./usr/src/linux-source-$series.tar.xz" |
    tar -xJ -C "$display_src" --transform='s|.*/||' "linux-source-$series/drivers/gpu/drm/drm_mipi_dbi.c" \
      "linux-source-$series/drivers/gpu/drm/tiny/panel-mipi-dbi.c"
  echo 'obj-m := drm_mipi_dbi.o panel-mipi-dbi.o' >"$display_src/Kbuild"
  headers=$kernel/root/usr/src/linux-headers-$release
  make -s -C "$headers" -f Makefile.cache M="$display_src" ARCH=arm64 CROSS_COMPILE=aarch64-linux-gnu- \
    "${build_jobs[@]}" modules
  cp "$display_src/drm_mipi_dbi.ko" "$display_src/panel-mipi-dbi.ko" "$kernel/modules/"
  touch "$kernel/display-ready"
fi

# ---- The programs: arm64 for the guest, and the simulated board's prediction on this machine ----
# The presets' folders of the cross-build stage and of the normal build: after those stages only
# what is missing is built.
echo "kernel-vm: building lcd_demo, lcd_demo_kernel, lcd_doctor, lcd-keys and key_events_print for arm64 (build-arm64/), the prediction and the bus replay (build/)"
for preset in arm64:"lcd_demo lcd_demo_kernel lcd_doctor lcd_keys key_events_print" default:"spi_prediction bus_decode boardsim_replay png_diff glass_rgb565 lcdboard_display"; do
  cmake --preset "${preset%%:*}" >/dev/null
  cmake --build --preset "${preset%%:*}" "${build_jobs[@]}" --target ${preset#*:} >/dev/null
done

work=$(mktemp -d /tmp/lcdboard-vm-XXXXXX)
qemu_pids=()
# The machines are gone by the end unless the stage was stopped.
trap 'kill "${qemu_pids[@]}" 2>/dev/null || true; [ -n "${LCDBOARD_VM_KEEP:-}" ] || rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,lib,opt/lcd/pic,lcdvm/modules,lcdvm/expect}
cp "$kernel/root/bin/busybox" "$root/bin/"
cp "$here/guest-init.sh" "$root/init"
chmod 0755 "$root/init"
cp "$kernel"/modules/*.ko "$root/lcdvm/modules/"
# The input layer's modules for lcd-keys: uinput, and evdev for the /dev/input/event nodes; the
# virtual disk's, on which the guest hands its bus traces out.
# And the display boot's: DRM with its helpers, the backlight and the keys.
for name in drivers/input/evdev drivers/input/misc/uinput drivers/virtio/virtio_mmio drivers/block/virtio_blk \
  drivers/gpu/drm/drm drivers/gpu/drm/drm_kms_helper drivers/gpu/drm/drm_dma_helper \
  drivers/video/backlight/gpio_backlight drivers/input/keyboard/gpio_keys; do
  cp "$kernel/root/lib/modules/$release/kernel/$name.ko" "$root/lcdvm/modules/"
done
aarch64-linux-gnu-gcc -std=c11 -O2 -Wall -Wextra -Werror -static -o "$root/lcdvm/lineprobe" "$here/lineprobe.c"
programs=(lcd_demo lcd_demo_kernel lcd_doctor lcd-keys tests/keys/key_events_print)
pending=()  # the files whose shared libraries are to be copied
for program in "${programs[@]}"; do
  cp "build-arm64/$program" "$root/opt/lcd/"
  pending+=("$root/opt/lcd/${program##*/}")
done
cp pic/time.bmp "$root/opt/lcd/pic/"
# The panel's firmware file as the Pi's package installs it.
mkdir -p "$root/lib/firmware"
cp "build/display/lcdboard,panel.bin" "$root/lib/firmware/"
# The programs' shared libraries from the multiarch install, as the loader looks for them.
libs=/usr/lib/aarch64-linux-gnu
mkdir -p "$root$libs" "$root/usr/lib"
ln -s ..$libs "$root/lib/aarch64-linux-gnu"
needed() { aarch64-linux-gnu-readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'; }
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for lib in $(needed "$file"); do
    [ -e "$root$libs/$lib" ] && continue
    cp -L "$libs/$lib" "$root$libs/$lib"
    pending+=("$root$libs/$lib")
  done
done
ln -s aarch64-linux-gnu/ld-linux-aarch64.so.1 "$root/lib/ld-linux-aarch64.so.1"
cat >"$root/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
pi:x:1000:1000:in gpio and spi:/tmp:/bin/sh
nospi:x:1001:1001:in gpio only:/tmp:/bin/sh
nogpio:x:1002:1002:in spi only:/tmp:/bin/sh
keys:x:1003:1003:in gpio and input:/tmp:/bin/sh
EOF
cat >"$root/etc/group" <<'EOF'
root:x:0:
pi:x:1000:
nospi:x:1001:
nogpio:x:1002:
keys:x:1003:
input:x:101:keys
gpio:x:997:pi,nospi,keys
spi:x:999:pi,nogpio
EOF

# What the simulated board predicts for the same runs: the standard output, and the SPI
# messages and bytes up to the key tester per layout and spidev buffer size.
predict=$work/predict
mkdir -p "$predict/pic"
cp pic/time.bmp "$predict/pic/"
for board in pi4:4096 pi5:4096 pi4:65536 pi4:4000 pi4:${LCDBOARD_VM_BUFSIZ:-4096}; do
  (cd "$predict" && BOARDSIM_KEYS= BOARDSIM_OUT="$predict/out" LCD_PREDICTION="$root/lcdvm/expect/${board/:/-}" \
    LCD_PREDICTION_LAYOUT=${board%:*} LCD_PREDICTION_BUFSIZ=${board#*:} \
    "$top/build/tests/kernelboard/spi_prediction" >"$root/lcdvm/expect/stdout")
done
# The picture the display boot writes to /dev/fb0: the simulated run's, as RGB565.
"$top/build/glass_rgb565" "$predict/out/02-picture.png" "$root/lcdvm/expect/picture.rgb565"
# And the snapshots of a run with K1 pressed, for the pixels of the captured bus.
(cd "$predict" && BOARDSIM_KEYS=K1@1000+2000 BOARDSIM_OUT="$predict/press" LCD_PREDICTION="$predict/press.counts" \
  LCD_PREDICTION_LAYOUT=pi4 LCD_PREDICTION_BUFSIZ=4096 "$top/build/tests/kernelboard/spi_prediction" >/dev/null)

# ---- The machine: QEMU's own device tree with the SPI bus added ----
# 1 GB: the trace buffers of the bus capture take 64 MB a CPU.
qemu=(qemu-system-aarch64 -machine virt -cpu cortex-a57 -smp 2 -m 1024 -nographic -nic none
  -no-reboot)
"${qemu[@]}" -machine dumpdtb="$work/virt.dtb" >/dev/null 2>&1
dtc -q -I dtb -O dts -o "$work/board.dts" "$work/virt.dtb"
cat "$here/spi-bus.dtsi" >>"$work/board.dts"
dtc -q -I dts -O dtb -o "$work/board.dtb" "$work/board.dts"
# The display boot's: the Pi's nodes the panel overlay reaches, and the overlay as built on them.
cat "$here/display-board.dtsi" >>"$work/board.dts"
dtc -@ -q -I dts -O dtb -o "$work/display-base.dtb" "$work/board.dts"
fdtoverlay -i "$work/display-base.dtb" -o "$work/board-display.dtb" build/display/lcdboard-panel.dtbo

# boot NAME BUFSIZ CASES...: one boot of the machine, its console in $work/NAME.log.
boot() {
  local name=$1 bufsiz=$2
  shift 2
  printf 'bufsiz=%s\ncases="%s"\nfirst_layout=%s\ndisplay=%s\n' "$bufsiz" "$*" "${layout:-pi4}" "${display:-}" \
    >"$root/lcdvm/boot"
  (cd "$root" && find . | cpio -o -H newc --quiet) >"$work/$name.cpio"
  # The disk the guest writes its bus traces to, as a tar archive.
  truncate -s 256M "$work/$name.disk"
  timeout --foreground 900 "${qemu[@]}" -kernel "$kernel/root/boot/vmlinuz-$release" -initrd "$work/$name.cpio" \
    -drive file="$work/$name.disk",format=raw,if=none,id=out -device virtio-blk-device,drive=out \
    -dtb "$work/${dtb:-board}.dtb" -append "console=ttyAMA0 quiet panic=-1 spidev.bufsiz=$bufsiz" \
    >"$work/$name.log" 2>&1 &
  qemu_pids+=($!)
  boots+=("$name")
}
# ---- The bus the guest captured, replayed into the panel model (tools/kernel-vm/bus_decode) ----
# Where the snapshots are cut: the simulated run takes its stage snapshots at the program's pauses
# and at its first read of a key; its report gives the bytes of each stage, so the captured
# stream is cut after the same number of bytes, and the kernel's own clock must show the pause
# right there (at least 0.95 s between that byte and the next: the program sleeps 1 s). The key
# map is the whole stream at the key tester (the guest's mark once the reads began), whose byte
# count must be the simulated run's; a held key and the end are cut at the guest's marks, taken
# while K1 is held and once the bus is quiet after its release.
predicted_cuts() { # REPORT: demo-screen=N picture=N key-map=N, the bytes before each snapshot
  awk '$1 == "stage" { table = 1; next } table && $1 == "all" { exit }
    table && NF { sum += $(NF - 5); ++n
      if (n == 2) print "demo-screen=" sum; if (n == 3) print "picture=" sum; if (n == 4) print "key-map=" sum }' "$1"
}
# loss_verdict FOLDER CASE: no event lost: every CPU's counters and the probes' misses 0, and
# every entry written still in the buffer.
loss_verdict() {
  local out=$1/replay
  {
    cat "$1/stats"
    grep -m1 'entries-in-buffer' "$1/trace"
  } >"$out/loss"
  ! grep -q -E '(overrun|dropped events|missed): [1-9]' "$out/loss" &&
    [ "$(grep -c -E 'overrun: 0 .*commit overrun: 0 .*dropped events: 0' "$out/loss")" -ge 1 ] &&
    [ "$(grep -c 'missed: 0' "$out/loss")" -eq 2 ] &&
    grep -q -E 'entries-in-buffer/entries-written: ([0-9]+)/\1 ' "$out/loss"
  verdict_line $? "$2 bus: captured with no event lost" "$out/loss"
}
# bus_verdicts FOLDER: verdict lines for the capture the guest saved in FOLDER.
bus_verdicts() {
  local dir=$1 case_name=${1##*/} out=$1/replay
  mkdir -p "$out"
  loss_verdict "$dir" "$case_name"

  if ! "$top/build/bus_decode" "$dir/trace" "$(cat "$dir/base")" "$out" \
    $(predicted_cuts "$predict/out/report.txt") >"$out/decode" 2>&1; then
    verdict_line 1 "$case_name bus: the trace decodes" "$out/decode"
    return
  fi
  local expected
  expected=$(sed 's/.*bytes //' "$root/lcdvm/expect/pi4-4096")
  {
    cat "$out/summary"
    echo "simulated board: bytes $expected up to the key tester"
  } >"$out/counts"
  grep -q -x "mark key-tester bytes $expected" "$out/summary"
  verdict_line $? "$case_name bus: the bytes up to the key tester as the SPI statistics and the simulated board count them" "$out/counts"
  awk '$1 == "cut" && $2 != "key-map" { if ($6 == "end" || $6 < 950000) bad = 1; ++n }
    END { exit !(n == 2 && !bad) }' "$out/summary"
  verdict_line $? "$case_name bus: the kernel's bus pauses 1 s where the simulated run's stages end" "$out/summary"
  grep -q -x 'reset-pulses 1' "$out/summary" && grep -q -x 'reset-held-low 0' "$out/summary"
  verdict_line $? "$case_name bus: one reset pulse at the start" "$out/summary"

  local cut want
  for cut in demo-screen:out/01-demo-screen picture:out/02-picture key-map:out/03-key-map \
    K1-held:press/04-K1-held final:press/05-final; do
    want=$predict/${cut#*:}.png
    {
      "$top/build/boardsim_replay" "$out/${cut%%:*}.stream" "$out/${cut%%:*}.png" &&
        "$top/build/png_diff" "$out/${cut%%:*}.png" "$want"
    } >"$out/${cut%%:*}.diff" 2>&1
    verdict_line $? "$case_name bus: ${cut%%:*} replayed, pixel for pixel as the simulated board's ${want##*/}" "$out/${cut%%:*}.diff"
  done
}
# display_bus_verdicts FOLDER: the display boot's capture: the glass once the picture was written
# to /dev/fb0 is that picture.
display_bus_verdicts() {
  local dir=$1 out=$1/replay
  mkdir -p "$out"
  loss_verdict "$dir" display
  if ! "$top/build/bus_decode" "$dir/trace" "$(cat "$dir/base")" "$out" >"$out/decode" 2>&1; then
    verdict_line 1 "display bus: the trace decodes" "$out/decode"
    return
  fi
  grep -q -x 'reset-pulses 1' "$out/summary" && grep -q -x 'reset-held-low 0' "$out/summary"
  verdict_line $? "display bus: one reset pulse" "$out/summary"
  {
    "$top/build/boardsim_replay" "$out/picture.stream" "$out/picture.png" &&
      "$top/build/png_diff" "$out/picture.png" "$predict/out/02-picture.png"
  } >"$out/picture.diff" 2>&1
  verdict_line $? "display bus: a picture written to /dev/fb0, pixel for pixel on the replayed glass" "$out/picture.diff"
}
verdict_line() { # STATUS CASE EVIDENCE: a verdict in the guest's form
  if [ "$1" -eq 0 ]; then echo "ok $2"; else echo "FAIL $2"; fi
  sed 's/^/| /' "$3"
}

boots=()
# LCDBOARD_VM_CASES="pi4 edges" runs only those, in one boot (spidev's buffer size
# LCDBOARD_VM_BUFSIZ, 4096 by default).
# LCDBOARD_VM_CASES=display runs the display boot alone.
if [ "${LCDBOARD_VM_CASES:-}" = display ]; then
  dtb=board-display layout=none display=1 boot display 4096 display
elif [ -n "${LCDBOARD_VM_CASES:-}" ]; then
  boot main "${LCDBOARD_VM_BUFSIZ:-4096}" $LCDBOARD_VM_CASES
else
  boot main 4096 pi4 edges failures register doctor
  boot second 4096 pi5 user keys lcdkeys
  boot large 65536 bufsiz
  boot unaligned 4000 bufsiz
  dtb=board-display layout=none display=1 boot display 4096 display
fi
wait

failed=0
for name in "${boots[@]}"; do
  log=$work/$name.log
  tr -d '\r' <"$log" | sed -n 's/^lcdvm: //p' | sed '/^end$/d' >"$work/$name.verdicts"
  # The guest's verdicts end with "end" when the boot finished; the bus's follow before it.
  if tr -d '\r' <"$log" | grep -qx 'lcdvm: end'; then
    mkdir -p "$work/$name.bus"
    tar -xf "$work/$name.disk" -C "$work/$name.bus" 2>/dev/null || true
    for capture in "$work/$name.bus"/*/; do
      [ -d "$capture" ] || continue
      case $capture in
      */display/) display_bus_verdicts "${capture%/}" >>"$work/$name.verdicts" ;;
      */*/) bus_verdicts "${capture%/}" >>"$work/$name.verdicts" ;;
      esac
    done
    echo end >>"$work/$name.verdicts"
  fi
  echo "== kernel-vm boot $name"
  evidence=0  # the evidence lines are shown for the cases that fell short
  while IFS= read -r line; do
    case $line in
    "ok "*)
      echo "  $line"
      evidence=0
      ;;
    "FAIL "*)
      case_name=${line#FAIL }
      known=0
      for k in "${known_failures[@]}"; do [[ $case_name == "$k"* ]] && known=1; done
      if [ $known -eq 1 ]; then
        echo "  known failure (not counted): $case_name"
      else
        echo "  FAIL $case_name"
        failed=1
      fi
      evidence=1
      ;;
    "| "*) [ $evidence -eq 0 ] || echo "      ${line#| }" ;;
    ". "*) ;;
    esac
  done <"$work/$name.verdicts"
  if ! grep -qx 'end' "$work/$name.verdicts"; then
    echo "  FAIL the boot did not finish; its console's last lines:"
    tail -n 40 "$log" | sed 's/^/      /'
    failed=1
  fi
done
exit $failed
