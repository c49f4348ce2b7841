#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# overlays_apply.sh BUILT BASE.dts: the board's overlays as built (BUILT/lcdboard-*.dtbo) applied
# with fdtoverlay to a Pi tree compiled with symbols, and the nodes they make read back.
set -euo pipefail
built=$1 base=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/overlays-XXXXXX")
trap 'rm -rf "$work"' EXIT
dtc -@ -q -I dts -O dtb -o "$work/base.dtb" "$base"
fdtoverlay -i "$work/base.dtb" -o "$work/board.dtb" "$built/lcdboard-panel.dtbo" "$built/lcdboard-keys.dtbo"
failed=0
expect() { # NODE PROPERTY TYPE WANT
  local got
  got=$(fdtget -t "$3" "$work/board.dtb" "$1" "$2" 2>&1) || got="(missing: $got)"
  if [ "$got" != "$4" ]; then
    echo "FAIL $1 $2: got '$got', want '$4'"
    failed=1
  fi
}
spi=/soc/spi@7e204000
panel=$spi/panel@0
expect $spi status s okay
expect $spi/spidev@0 status s disabled
expect $panel compatible s "lcdboard,panel panel-mipi-dbi-spi"
expect $panel reg u 0
expect $panel spi-max-frequency u 32000000
expect $panel dc-gpios x "$(fdtget -t x "$work/board.dtb" /soc/gpio@7e200000 phandle) 19 0"
expect $panel reset-gpios x "$(fdtget -t x "$work/board.dtb" /soc/gpio@7e200000 phandle) 1b 0"
expect $panel write-only s ""
expect $panel backlight x "$(fdtget -t x "$work/board.dtb" /lcdboard-backlight phandle)"
expect $panel/panel-timing hactive u 128
expect $panel/panel-timing vactive u 128
expect $panel/panel-timing hback-porch u 1
expect $panel/panel-timing vback-porch u 2
expect /lcdboard-backlight compatible s gpio-backlight
expect /lcdboard-backlight gpios x "$(fdtget -t x "$work/board.dtb" /soc/gpio@7e200000 phandle) 18 0"
expect /lcdboard-keys compatible s gpio-keys
expect /lcdboard-keys autorepeat s ""
# Each input: its line active low (flag 1), its code as lcd-keys' default map, debounced.
for key in up:6:103 down:19:108 left:5:105 right:26:106 press:13:28 k1:21:2 k2:20:3 k3:16:4; do
  IFS=: read -r name line code <<<"$key"
  expect /lcdboard-keys/$name gpios u "$(fdtget -t u "$work/board.dtb" /soc/gpio@7e200000 phandle) $line 1"
  expect /lcdboard-keys/$name linux,code u $code
  expect /lcdboard-keys/$name debounce-interval u 20
done
expect /soc/gpio@7e200000/lcdboard-key-pins brcm,pins u "6 19 5 26 13 21 20 16"
expect /soc/gpio@7e200000/lcdboard-key-pins brcm,pull u "2 2 2 2 2 2 2 2"
exit $failed
