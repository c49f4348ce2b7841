#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# /init of the virtual machine: sets the board up out of simulated GPIO chips and an SPI bus
# that bit-bangs over them, runs the cases that /lcdvm/boot names, prints one verdict line per
# case on the serial console and powers off.
#
# Verdicts:  "lcdvm: ok CASE" or "lcdvm: FAIL CASE", each followed by its evidence, lines
# starting "lcdvm: | ".  The last line is "lcdvm: end".
/bin/busybox mkdir -p /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /tmp
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /tmp
mount -t debugfs debugfs /sys/kernel/debug
mount -t tracefs tracefs /sys/kernel/tracing
exec </dev/null >/dev/console 2>&1

. /lcdvm/boot
lcd=/opt/lcd
tracing=/sys/kernel/tracing
sim=/sys/kernel/config/gpio-sim
inputs="6 19 5 26 13 21 20 16"

say() { echo "lcdvm: $*"; }
evidence() { sed 's/^/lcdvm: | /' "$@"; }
failed=""
verdict() { # CASE STATUS(0 ok) EVIDENCE-FILE...
  local name=$1 status=$2
  shift 2
  if [ "$status" -eq 0 ]; then say "ok $name"; else say "FAIL $name"; fi
  [ $# -gt 0 ] && evidence "$@"
  return 0
}

# Modules: configfs and the bit-banging SPI driver from the kernel's own package, the interrupt
# simulator and gpio-sim built from its source.
for module in configfs irq_sim gpio-sim spi-bitbang; do
  insmod /lcdvm/modules/$module.ko || say "FAIL insmod $module"
done
mount -t configfs configfs /sys/kernel/config

# The SPI bus's lines come from the device tree and were given the first chip number at the
# module's load; they are unbound while the header's chip is made, so that on a Pi 4 layout the
# header is gpiochip0 as on the board.
spi_lines_device=spi-lines
echo $spi_lines_device >/sys/bus/platform/drivers/gpio-sim/unbind

# make_chip NAME LABEL LINES: a chip through configfs; the header's CE1 and CE0 (7 and 8) are
# held as the SPI driver holds its chip selects, its eight inputs pulled up as the board does.
make_chip() {
  local dir=$sim/$1 label=$2 lines=$3
  mkdir $dir $dir/bank0
  echo "$label" >$dir/bank0/label
  echo "$lines" >$dir/bank0/num_lines
  if [ "$label" != other ]; then
    for line in 7 8; do
      mkdir $dir/bank0/line$line $dir/bank0/line$line/hog
      echo "spi0 CS$((8 - line))" >$dir/bank0/line$line/hog/name
      echo output-high >$dir/bank0/line$line/hog/direction
    done
  fi
  echo 1 >$dir/live
  if [ "$label" != other ]; then
    header_sysfs=/sys/devices/platform/$(cat $dir/dev_name)/$(cat $dir/bank0/chip_name)
    header=/dev/$(cat $dir/bank0/chip_name)
    for line in $inputs; do echo pull-up >$header_sysfs/sim_gpio$line/pull; done
    chgrp gpio $header && chmod 0660 $header
  fi
}

remove_chip() {
  local dir=$sim/$1
  echo 0 >$dir/live
  rmdir $dir/bank0/line*/hog 2>/dev/null
  rmdir $dir/bank0/line* 2>/dev/null
  rmdir $dir/bank0 $dir
  header=""
}

layout() { # pi4 | pi5 | none
  for chip in header other; do [ -d $sim/$chip ] && remove_chip $chip; done
  case $1 in
  pi4) make_chip header pinctrl-bcm2711 58 ;;
  pi5)
    make_chip other other 32
    make_chip header pinctrl-rp1 54
    ;;
  esac
  # The other chips as groups of Raspberry Pi OS: gpio owns every chip.
  for chip in /dev/gpiochip*; do chgrp gpio $chip && chmod 0660 $chip; done
}

case $first_layout in
pi4) layout pi4 ;;
esac
echo $spi_lines_device >/sys/bus/platform/drivers/gpio-sim/bind
insmod /lcdvm/modules/spi-gpio.ko || say "FAIL insmod spi-gpio"

spidev_on() {
  echo spidev >/sys/bus/spi/devices/spi0.0/driver_override
  echo spi0.0 >/sys/bus/spi/drivers/spidev/bind
  chgrp spi /dev/spidev0.0 && chmod 0660 /dev/spidev0.0
}
spidev_off() { echo spi0.0 >/sys/bus/spi/drivers/spidev/unbind; }
# In the display boot spi0.0 is the panel driver's.
[ -n "${display:-}" ] || spidev_on

stats=/sys/class/spi_master/spi0/statistics
# The SPI messages (SPI_IOC_MESSAGE(1)) and line reads (GPIO_V2_LINE_GET_VALUES_IOCTL) the
# program asked for, by ioctl command, and the SPI settings as the controller took them.
spi_message=40206b00
line_read=c010b40e
echo 'hist:keys=cmd.hex:vals=hitcount:sort=cmd' >$tracing/events/syscalls/sys_enter_ioctl/trigger
echo 1 >$tracing/events/spi/spi_setup/enable
# Every open of /dev/mem (and /dev/port) goes through open_port.
echo 'p:lcdvm/devmem open_port' >>$tracing/kprobe_events
echo 1 >$tracing/events/lcdvm/devmem/enable

ioctl_count() { # CMD: how many times the command was asked for since boot
  awk -v cmd="$1" '$2 == "cmd:" && $3 == cmd { n = $6 } END { print n + 0 }' \
    $tracing/events/syscalls/sys_enter_ioctl/hist
}
# mark: the counts from here on are the next run's
mark() {
  echo >$tracing/trace
  base_reads=$(ioctl_count $line_read)
  base_asked=$(ioctl_count $spi_message)
  base_messages=$(cat $stats/messages)
  base_bytes=$(cat $stats/bytes)
}
spi_counts() { echo "messages $(cat $stats/messages) bytes $(cat $stats/bytes) errors $(cat $stats/errors)"; }

# run_program USER OUT PROGRAM: starts the program in its folder as USER (root or a user of
# /etc/passwd) on a terminal of its own, as from a login: standard output to the file OUT, or
# with OUT "tty:FILE" to the terminal, which FILE records; standard error to OUT.err. Sets pid
# (Ctrl-C: kill -INT $pid).
run_program() {
  local user=$1 out=$2 program=$3 log=$2.tty file=$2
  case $out in tty:*)
    log=${out#tty:} file=- out=${out#tty:}
    ;;
  esac
  local command="exec /lcdvm/lineprobe terminal $log $file ./$program 2>$out.err >/dev/null"
  if [ "$user" = root ]; then
    (cd $lcd && eval "$command") &
  else
    su -s /bin/sh $user -c "cd $lcd && $command" &
  fi
  pid=$!
}

# wait_end SECONDS SIGNAL: waits for the program to end, at most SECONDS, then sends it SIGNAL;
# sets status.
wait_end() {
  local left=$1
  while kill -0 $pid 2>/dev/null && [ $left -gt 0 ]; do
    sleep 1
    left=$((left - 1))
  done
  [ $left -gt 0 ] || kill -$2 $pid
  wait $pid
  status=$?
}

# run_to_end USER OUT PROGRAM: runs the program until it ends (at most 60 s); sets status.
run_to_end() {
  mark
  run_program "$@"
  wait_end 60 TERM
}

# wait_for_key_tester SECONDS: until the program polls its keys; 1 when it ended or the time ran
# out first.
wait_for_key_tester() {
  local left=$1
  while [ "$left" -gt 0 ]; do
    [ "$(ioctl_count $line_read)" -gt "$base_reads" ] && return 0
    kill -0 $pid 2>/dev/null || return 1
    sleep 1
    left=$((left - 1))
    [ $((left % 15)) -eq 0 ] && say ". waiting for the key tester: $(spi_counts)"
  done
  return 1
}

# wait_quiet SECONDS: until no SPI byte went out for a second.
wait_quiet() {
  local left=$1 last=-1 now
  while [ "$left" -gt 0 ]; do
    now=$(cat $stats/bytes)
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 1
    left=$((left - 1))
  done
}

# stop_program SIGNAL: ends the program (INT: Ctrl-C on its terminal) and waits for it, at most
# 20 s; sets status.
stop_program() {
  kill -$1 $pid 2>/dev/null
  wait_end 20 KILL
}

# The lines of the header's chip held now, with their consumers and flags.
held_lines() { /lcdvm/lineprobe info $header; }
expected_held() { # the hogs and the program's eleven lines as requested, by offset
  # The panel's outputs are pulled up, so that a freed line keeps the picture.
  for line in 5 6 7 8 13 16 19 20 21 24 25 26 27; do
    case $line in
    7 | 8) echo "$line \"spi0 CS$((8 - line))\" output" ;;
    24 | 25 | 27) echo "$line \"lcd_demo_kernel\" output pull-up" ;;
    *) echo "$line \"lcd_demo_kernel\" input" ;;
    esac
  done
}
only_hogs() { expected_held | grep spi0; }

# default_run CASE USER OUT EXPECTED: the demonstration up to its key tester; checks what the
# kernel saw against the simulated board's prediction (the file EXPECTED, "messages N bytes B").
# Leaves the program running; 1 when it did not reach the key tester.
default_run() {
  local name=$1 user=$2 out=$3 expected=$4 e=/tmp/$1
  mkdir -p $e
  mark
  /lcdvm/lineprobe watch $header 7 11 >$e/watch &
  local watcher=$!
  local start
  start=$(cut -d. -f1 /proc/uptime)
  run_program $user $out lcd_demo_kernel
  if ! wait_for_key_tester 600; then
    kill $watcher
    echo "the program ended before its key tester; $(spi_counts); its standard error:" >$e/ended
    verdict "$name: the default run reaches the key tester" 1 $e/ended ${out#tty:}.err
    return 1
  fi
  # The reads began after the key map's last message: what was sent up to here is complete.
  sleep 1
  local took=$(($(cut -d. -f1 /proc/uptime) - start))
  local messages=$(($(cat $stats/messages) - base_messages))
  local bytes=$(($(cat $stats/bytes) - base_bytes))
  local asked=$(($(ioctl_count $spi_message) - base_asked))
  echo "messages $messages bytes $bytes" >$e/measured
  {
    echo "reached the key tester after $took s"
    echo "kernel: $messages SPI messages (SPI_IOC_MESSAGE asked for $asked times), $bytes bytes, $(cat $stats/errors) errors"
    echo "simulated board: $(cat $expected)"
  } >$e/counts
  [ "$asked" -eq "$messages" ] && cmp -s $e/measured $expected
  verdict "$name: SPI messages and bytes up to the key tester as the simulated board predicts" $? $e/counts

  held_lines >$e/held
  expected_held >$e/held.expected
  cmp -s $e/held $e/held.expected
  verdict "$name: the eleven lines held and no others" $? $e/held

  kill $watcher
  wait $watcher 2>/dev/null
  ! grep -q -E '^(requested|released|changed)' $e/watch
  verdict "$name: GPIO 7 to 11 never requested" $? $e/watch

  local backlight
  backlight=$(cat $header_sysfs/sim_gpio24/value)
  [ "$backlight" = 1 ]
  echo "GPIO 24: $backlight" >$e/backlight
  verdict "$name: the backlight high" $? $e/backlight

  # The settings as the controller took them, each spi_setup of the run; the core adds cs_high
  # itself for a chip select on a GPIO line, as on the Pi.
  grep -o 'spi0\.0 setup.*' $tracing/trace >$e/setup
  ! grep -q -v -E '^spi0\.0 setup mode 0, (cs_high, )?8 bits/w, [0-9]+ Hz max --> 0$' $e/setup &&
    tail -1 $e/setup | grep -q ' 1953125 Hz max'
  verdict "$name: SPI mode 0, 8 bits, 1953125 Hz" $? $e/setup
}

# After the program ended: no line of its own left held on any chip, the header's hogs alone.
check_released() { # CASE
  local e=/tmp/released-$1
  for chip in /dev/gpiochip*; do
    echo "$chip:"
    /lcdvm/lineprobe info $chip
  done >$e
  ! grep -q lcd_demo_kernel $e && { [ -z "$header" ] || [ "$(held_lines)" = "$(only_hogs)" ]; }
  verdict "$1: no line left held" $? $e
}

# expect_failure CASE TEXT: the run just ended with status 1, "bcm2835 init failed" on standard
# output and TEXT in its message.
expect_failure() {
  local name=$1 text=$2 out=/tmp/$1.out
  {
    echo "status $status"
    echo "standard output:"
    cat $out
    echo "standard error:"
    cat $out.err
  } >/tmp/$name.evidence
  [ "$status" -eq 1 ] && [ "$(cat $out)" = "$(printf 'bcm2835 init failed  !!! \r')" ] &&
    grep -q -F "$text" $out.err
  verdict "$name: the message, status 1" $? /tmp/$name.evidence
}

case_pi4() {
  layout pi4
  bus_capture_start pi4
  default_run pi4 root tty:/tmp/pi4.out /lcdvm/expect/pi4-$bufsiz || return
  bus_capture_cut key-tester
  cmp /tmp/pi4.out /lcdvm/expect/stdout >/tmp/pi4.cmp 2>&1
  verdict "pi4: the start lines" $? /tmp/pi4.out /tmp/pi4.cmp

  # A key held: its box is painted blue for as long as it is held, then white again, after which
  # the traffic stops.
  local before after_hold after_release
  before=$(cat $stats/bytes)
  echo pull-down >$header_sysfs/sim_gpio21/pull
  sleep 3
  after_hold=$(cat $stats/bytes)
  bus_capture_cut K1-held
  echo pull-up >$header_sysfs/sim_gpio21/pull
  wait_quiet 30
  after_release=$(cat $stats/bytes)
  bus_capture_cut final
  sleep 2
  echo "K1 (GPIO 21) held 3 s: $((after_hold - before)) bytes; released: $((after_release - after_hold)) bytes more until quiet, then $(($(cat $stats/bytes) - after_release)) in 2 s" >/tmp/key
  [ $((after_hold - before)) -gt 10000 ] && [ $((after_release - after_hold)) -gt 0 ] &&
    [ "$(cat $stats/bytes)" -eq "$after_release" ]
  verdict "pi4: a key held gets the key tester's repaint" $? /tmp/key
  bus_capture_save pi4
  stop_program TERM
  check_released pi4
  # Freed, the panel's outputs keep the pull-up they were requested with: the backlight lit and
  # the panel out of reset, so the glass keeps its picture.
  echo "GPIO 24: $(/lcdvm/lineprobe level $header 24), GPIO 27: $(/lcdvm/lineprobe level $header 27)" \
    >/tmp/pulled
  grep -qx 'GPIO 24: 1, GPIO 27: 1' /tmp/pulled
  verdict "pi4: after the program the backlight and reset lines read high" $? /tmp/pulled
}

case_pi5() {
  layout pi5
  default_run pi5 root tty:/tmp/pi5.out /lcdvm/expect/pi5-$bufsiz || return
  stop_program TERM
  check_released pi5
}

# Without root, in the groups gpio and spi as Raspberry Pi OS's first user; standard output to a
# file, ended by Ctrl-C.
case_user() {
  layout pi4
  default_run user pi /tmp/user.out /lcdvm/expect/pi4-$bufsiz || return
  stop_program INT
  {
    echo "status after Ctrl-C: $status; the file:"
    cat /tmp/user.out
    cmp /tmp/user.out /lcdvm/expect/stdout 2>&1
  } >/tmp/user.evidence
  cmp -s /tmp/user.out /lcdvm/expect/stdout
  verdict "ctrl-c: standard output to a file, Ctrl-C: the lines are in the file" $? /tmp/user.evidence
  check_released user
}

case_bufsiz() {
  layout pi4
  default_run bufsiz-$bufsiz root /tmp/bufsiz.out /lcdvm/expect/pi4-$bufsiz || return
  stop_program TERM
  check_released bufsiz-$bufsiz
}

# Edge events of a simulated line: a press and a release, twice.
case_edges() {
  layout pi4
  /lcdvm/lineprobe edges $header 21 4 10000 >/tmp/edges &
  local listener=$!
  while ! grep -q listening /tmp/edges; do sleep 0.2; done
  for pull in pull-down pull-up pull-down pull-up; do
    echo $pull >$header_sysfs/sim_gpio21/pull
    sleep 0.3
  done
  wait $listener
  local result=$?
  [ $result -eq 0 ] && [ "$(cut -d' ' -f1 /tmp/edges | tr '\n' ' ')" = "listening falling rising falling rising events " ]
  verdict "edges: a press and a release give a falling and a rising edge event" $? /tmp/edges
}

case_failures() {
  layout pi4
  # A line held by another program.
  /lcdvm/lineprobe hold $header 25 other-program >/tmp/holder &
  local holder=$!
  while ! grep -q holding /tmp/holder; do sleep 0.2; done
  run_to_end root /tmp/busy.out lcd_demo_kernel
  expect_failure busy 'GPIO 25 is busy: it is held by "other-program"'
  kill $holder
  wait $holder
  check_released busy

  # SPI off.
  spidev_off
  run_to_end root /tmp/spi-off.out lcd_demo_kernel
  expect_failure spi-off '/dev/spidev0.0 is missing: SPI is off'
  check_released spi-off
  spidev_on

  # Without one of the groups.
  run_to_end nospi /tmp/no-spi-group.out lcd_demo_kernel
  expect_failure no-spi-group 'permission denied on /dev/spidev0.0: the user must be in the group spi'
  check_released no-spi-group
  run_to_end nogpio /tmp/no-gpio-group.out lcd_demo_kernel
  expect_failure no-gpio-group 'the user must be in the group gpio'
  check_released no-gpio-group

  # No header chip.
  layout none
  run_to_end root /tmp/no-header.out lcd_demo_kernel
  expect_failure no-header 'no GPIO chip of the 40-pin header'
  check_released no-header
}

# The register build on a machine that is no Pi: refused before anything is mapped.
case_register() {
  layout pi4
  run_to_end root /tmp/register.out lcd_demo
  local opened
  opened=$(grep -c ' devmem: (open_port' $tracing/trace)
  {
    echo "status $status; /dev/mem opened $opened times"
    echo "standard output:"
    cat /tmp/register.out
    echo "standard error:"
    cat /tmp/register.out.err
  } >/tmp/register.evidence
  # The probe itself: opening /dev/mem by hand is seen.
  echo >$tracing/trace
  : </dev/mem
  local control
  control=$(grep -c ' devmem: (open_port' $tracing/trace)
  echo "control: /dev/mem opened by hand, seen $control times" >>/tmp/register.evidence
  [ "$opened" -eq 0 ] && [ "$control" -eq 1 ] &&
    grep -q 'a SoC the bcm2835 library cannot drive; nothing mapped' /tmp/register.out.err
  verdict "register: the register build refused, /dev/mem never opened" $? /tmp/register.evidence
}

# lcd_doctor's checks on the real kernel: all ok for a user in both groups with SPI on in
# config.txt; a fault naming the line another program holds, and the group a user lacks.
case_doctor() {
  layout pi4
  mkdir -p /boot/firmware
  echo dtparam=spi=on >/boot/firmware/config.txt
  doctor_run doctor-ready pi 0 ''
  /lcdvm/lineprobe hold $header 25 other-program >/tmp/holder &
  local holder=$!
  while ! grep -q holding /tmp/holder; do sleep 0.2; done
  doctor_run doctor-busy pi 1 '^fault +gpio 25: .*held by "other-program"'
  kill $holder
  wait $holder
  doctor_run doctor-no-gpio-group nogpio 1 \
    '^fault +(access gpio: .*not in the group gpio|header chip: permission denied on /dev/gpiochip0)'

  # --test: the pattern, the backlight, then each input pressed when it is asked for (its line
  # pulled down for a moment, as a finger would).
  local out=/tmp/doctor-test.out
  su -s /bin/sh pi -c "cd $lcd && exec ./lcd_doctor --test --key-timeout 10" >$out 2>&1 &
  local doctor=$! pressed=0
  while kill -0 $doctor 2>/dev/null; do
    local asked
    asked=$(grep -c '^test: press ' $out)
    if [ "$asked" -gt "$pressed" ]; then
      local line
      line=$(grep '^test: press ' $out | sed -n "${asked}s/.*(GPIO \([0-9]*\),.*/\1/p")
      echo pull-down >$header_sysfs/sim_gpio$line/pull
      sleep 0.3
      echo pull-up >$header_sysfs/sim_gpio$line/pull
      pressed=$asked
    fi
    sleep 0.2
  done
  wait $doctor
  local got=$?
  echo "status $got; $pressed inputs pressed when asked" >>$out
  [ "$got" -eq 0 ] && [ "$pressed" -eq 8 ] && [ "$(grep -c -E '^ok +key ' $out)" -eq 8 ] &&
    ! grep -q -E '^(fault|warning) ' $out
  verdict "doctor-test: lcd_doctor --test: each input seen when pressed, status 0" $? $out
}

# doctor_run CASE USER STATUS FAULT: lcd_doctor's checks as USER end with STATUS, each line "ok"
# but the one fault matching FAULT (an extended regular expression; '' for none) and the summary.
doctor_run() {
  local name=$1 user=$2 expected=$3 fault=$4 out=/tmp/$1.out
  su -s /bin/sh $user -c "cd $lcd && exec ./lcd_doctor" >$out 2>&1
  local got=$?
  echo "status $got" >>$out
  local others
  others=$(grep -v -E '^(ok |summary: |status )' $out | grep -v -E "${fault:-^$}")
  [ "$got" -eq "$expected" ] && [ -z "$others" ] && { [ -z "$fault" ] || grep -q -E "$fault" $out; }
  verdict "$name: lcd_doctor's verdicts and status $expected" $? $out
}

# pull LINE pull-down|pull-up: the header's line pulled as a finger on its key would.
pull() { echo $2 >$header_sysfs/sim_gpio$1/pull; }

# wait_for TEXT FILE SECONDS: until FILE holds TEXT; 1 when the time ran out.
wait_for() {
  local left=$(($3 * 5))
  while ! grep -q -F "$1" $2 2>/dev/null; do
    [ $left -gt 0 ] || return 1
    sleep 0.2
    left=$((left - 1))
  done
}

# The key-event layer on the real kernel (key_events_print: debounce 50 ms, repeats after 1 s at
# 10 a second): its edge events, timed on CLOCK_MONOTONIC, chatter within the debounce taken
# once, a held key's repeats, and a wait that sleeps in the kernel. The checks keep at least a
# jiffy (4 ms at 250 Hz) from the debounce, which the kernel rounds up to whole jiffies.
case_keys() {
  layout pi4
  local out=/tmp/keys.out e=/tmp/keys
  mkdir -p $e
  # Appending, so that the file can be emptied between the steps.
  : >$out
  (cd $lcd && exec ./key_events_print 50 1000 10) >>$out 2>$out.err &
  local printer=$!
  if ! wait_for ready $out 20; then
    verdict "keys: key_events_print watches the inputs" 1 $out $out.err
    return
  fi
  # K1 (GPIO 21) pressed for 0.3 s, the clock read just before each pull.
  local pulled_down pulled_up
  pulled_down=$(/lcdvm/lineprobe now)
  pull 21 pull-down
  sleep 0.3
  pulled_up=$(/lcdvm/lineprobe now)
  pull 21 pull-up
  wait_for release $out 5
  cp $out $e/press
  # The times: each event 50 ms or more after its pull (the debounce; a jiffy more when the
  # kernel rounds, and the emulator's delay: less than 150 ms), read at most 0.5 s after its time
  # on the reader's CLOCK_MONOTONIC; the release 0.3 s after the press (0.25 to 1 s).
  awk -v down=$pulled_down -v up=$pulled_up 'NR == 1 { ok = $0 == "ready" }
    NR == 2 { ok = ok && $1 == "K1" && $2 == "press"; pressed = $3; after = ($3 - down) / 1e6 }
    NR == 3 { ok = ok && $1 == "K1" && $2 == "release"; held = ($3 - pressed) / 1e6
      after = ($3 - up) / 1e6 }
    NR > 1 { late = ($4 - $3) / 1e6; ok = ok && late >= 0 && late < 500 && after >= 50 && after < 150
      printf "%s %s %.1f ms after its pull, read %.1f ms after its time\n", $1, $2, after, late }
    END { printf "held %.1f ms\n", held; exit !(ok && NR == 3 && held >= 250 && held < 1000) }' \
    $e/press >$e/press.check
  verdict "keys: a press and a release after the debounce, timed on CLOCK_MONOTONIC" $? $e/press $e/press.check

  # Chatter: a pulse alone, then bounces at the press and at the release, each change a moment
  # after the last (far less than 50 ms): one press and one release.
  : >$out
  pull 20 pull-down
  pull 20 pull-up
  sleep 0.5
  pull 20 pull-down
  pull 20 pull-up
  pull 20 pull-down
  sleep 0.3
  pull 20 pull-up
  pull 20 pull-down
  pull 20 pull-up
  sleep 0.5
  cp $out $e/chatter
  [ "$(cut -d' ' -f1-2 $e/chatter | tr '\n' ' ')" = "K2 press K2 release " ]
  verdict "keys: chatter shorter than the debounce gives one event" $? $e/chatter

  # A key held 2.5 s: repeats from 1 s after the press, each on the 100 ms beat (a late reader
  # skips beats rather than getting a burst).
  : >$out
  pull 16 pull-down
  sleep 2.5
  pull 16 pull-up
  wait_for release $out 5
  cp $out $e/repeat
  awk '$2 == "press" { last = $3; pressed = $3 }
    $2 == "repeat" { gap = ($3 - last) / 1e6; last = $3; ++n
      if (n == 1) { first = gap; ok = gap > 999 && gap < 1001 }
      else { beat = gap - 100 * int(gap / 100 + 0.5); ok = ok && beat > -1 && beat < 1 && gap > 50 } }
    END { printf "%d repeats, the first %.1f ms after the press\n", n, first; exit !(ok && n >= 10) }' \
    $e/repeat >$e/repeat.check
  verdict "keys: a held key repeats at the set rate" $? $e/repeat $e/repeat.check

  # Idle: the wait sleeps in the kernel (state S) and takes no CPU time over 3 s.
  local before after
  before=$(cut -d' ' -f3,14,15 /proc/$printer/stat)
  sleep 3
  after=$(cut -d' ' -f3,14,15 /proc/$printer/stat)
  echo "state, user and system ticks (1/100 s): $before, 3 s later $after" >$e/idle
  set -- $before $after
  [ "$1" = S ] && [ "$4" = S ] && [ $(($5 + $6 - $2 - $3)) -le 1 ]
  verdict "keys: the wait for an event sleeps" $? $e/idle

  kill -TERM $printer
  wait $printer
  local status=$?
  { echo "status $status"; held_lines; } >$e/end
  [ $status -eq 0 ] && [ "$(held_lines)" = "$(only_hogs)" ]
  verdict "keys: SIGTERM ends it, no line left held" $? $e/end
}

# The input device's block in /proc/bus/input/devices named NAME.
input_device() { awk -v name="N: Name=\"$1\"" 'BEGIN { RS = "" } index($0, name)' /proc/bus/input/devices; }

# lcd-keys through the real uinput, as a user in the groups gpio and input with /dev/uinput
# 0660 root:input as the package's rule makes it.
case_lcdkeys() {
  layout pi4
  local e=/tmp/lcdkeys out=/tmp/lcdkeys/out
  mkdir -p $e
  [ -e /dev/uinput ] || for module in evdev uinput; do
    insmod /lcdvm/modules/$module.ko || say "FAIL insmod $module"
  done
  chgrp input /dev/uinput && chmod 0660 /dev/uinput
  su -s /bin/sh keys -c "cd $lcd && exec ./lcd-keys" >$out 2>$out.err &
  pid=$!
  local left=100
  while [ -z "$(input_device lcd-keys)" ] && kill -0 $pid 2>/dev/null && [ $left -gt 0 ]; do
    sleep 0.2
    left=$((left - 1))
  done
  input_device lcd-keys >$e/device
  # EV=100003: SYN, KEY and REP.
  grep -q '^B: EV=100003$' $e/device
  verdict "lcdkeys: the device lcd-keys with KEY, REP and SYN" $? $e/device $out.err
  local node
  node=$(sed -n 's/^H: Handlers=.*\(event[0-9]*\).*/\1/p' $e/device)
  if [ -z "$node" ]; then
    stop_program TERM
    return
  fi

  # UP (GPIO 6) held 1.2 s: KEY_UP (103) pressed, the kernel's repeats (250 ms, then every 33 ms)
  # while held, released.
  /lcdvm/lineprobe keys /dev/input/$node >$e/events &
  local reader=$!
  wait_for reading $e/events 10
  pull 6 pull-down
  sleep 1.2
  pull 6 pull-up
  sleep 0.5
  kill $reader
  wait $reader
  sed -n 2p $e/events | grep -q -x 'key 103 1' && tail -1 $e/events | grep -q -x 'key 103 0' &&
    [ "$(grep -c -x 'key 103 2' $e/events)" -ge 5 ] &&
    [ "$(grep -v -c -x -E 'key 103 [012]' $e/events)" -eq 1 ]
  verdict "lcdkeys: KEY_UP 1, the kernel's repeats (2) while held, then 0" $? $e/events

  stop_program TERM
  {
    echo "status $status; its standard error:"
    cat $out.err
    echo "input device lcd-keys after:"
    input_device lcd-keys
    echo "lines held:"
    held_lines
  } >$e/end
  [ $status -eq 0 ] && [ -z "$(input_device lcd-keys)" ] && [ "$(held_lines)" = "$(only_hogs)" ]
  verdict "lcdkeys: SIGTERM removes the device and releases the lines" $? $e/end

  # A line held by another program: refused, naming it.
  /lcdvm/lineprobe hold $header 21 other-program >/tmp/holder &
  local holder=$!
  wait_for holding /tmp/holder 10
  # Its files in /tmp itself, where the user can make them.
  run_to_end keys /tmp/lcdkeys-busy.out lcd-keys
  kill $holder
  wait $holder
  { echo "status $status; its standard error:"; cat /tmp/lcdkeys-busy.out.err; } >$e/busy
  [ $status -ne 0 ] && grep -q 'GPIO 21 .*held by "other-program"' /tmp/lcdkeys-busy.out.err &&
    [ -z "$(input_device lcd-keys)" ]
  verdict "lcdkeys: a line another program holds: refused with the reason" $? $e/busy
}

# ---- The panel's bus as the kernel drives it, for the host to replay into the panel model ----
# Each byte spi-gpio shifts out (a kprobe on its mode-0 word routine: the word and its bit
# count), each value the D/C and reset lines are set to (gpiolib's gpio_value, sets only) and
# the level each is requested at (a kprobe on gpio-sim's direction_output, which gpio_value
# does not see), on CLOCK_MONOTONIC, with the test's marks of the moments to compare at ("cut NAME"). The
# buffer holds a whole run many times over; its loss counters go out with the trace, which
# the host refuses when they are not 0. What is saved goes to the host on the virtual disk.
bus=/tmp/bus
bus_capture_start() { # NAME [LABEL]: from now on, the header's chip (labelled LABEL) as $header
  local base dc reset label=${2:-$(cat $sim/header/bank0/label)}
  base=$(sed -n "s/^${header#/dev/}: GPIOs \([0-9]*\)-.*/\1/p" /sys/kernel/debug/gpio)
  dc=$((base + 25)) reset=$((base + 27))
  mkdir -p $bus/$1
  echo $base >$bus/$1/base
  echo 65536 >$tracing/buffer_size_kb
  echo mono >$tracing/trace_clock
  [ -d $tracing/events/lcdvm/spi_word ] ||
    echo 'p:lcdvm/spi_word spi_gpio_txrx_word_mode0 word=%x2:x32 bits=%x3:u8' >>$tracing/kprobe_events
  # The chip's label is the first member of struct gpio_chip.
  [ -d $tracing/events/lcdvm/line_output ] ||
    echo 'p:lcdvm/line_output gpio_sim:gpio_sim_direction_output chip=+0(+0(%x0)):string offset=%x1:u32 value=%x2:s32' \
      >>$tracing/kprobe_events
  echo "get == 0 && (gpio == $dc || gpio == $reset)" >$tracing/events/gpio/gpio_value/filter
  echo "chip == \"$label\" && (offset == 25 || offset == 27)" \
    >$tracing/events/lcdvm/line_output/filter
  for event in lcdvm/spi_word lcdvm/line_output gpio/gpio_value; do echo 1 >$tracing/events/$event/enable; done
}
bus_capture_cut() { echo "cut $1" >$tracing/trace_marker; } # NAME: the moment of a snapshot
# bus_quiet SECONDS: until no word went out for a second, by the word probe's own count (the SPI
# statistics count a transfer only once it is done, and one of 32 KB takes seconds here).
bus_quiet() {
  local left=$1 last=-1 now
  while [ "$left" -gt 0 ]; do
    now=$(awk '$1 == "spi_word" { print $2 }' $tracing/kprobe_profile)
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 1
    left=$((left - 1))
  done
}
bus_capture_save() { # NAME
  for event in lcdvm/spi_word lcdvm/line_output gpio/gpio_value; do echo 0 >$tracing/events/$event/enable; done
  cat $tracing/trace >$bus/$1/trace
  {
    for cpu in $tracing/per_cpu/cpu*; do
      echo "${cpu##*/}: $(tr '\n' ' ' <$cpu/stats)"
    done
    # A probe that could not run (it came while another was running) is a lost event too.
    awk '$1 == "spi_word" || $1 == "line_output" { print "probe " $1 " hits " $2 " missed: " $3 }' \
      $tracing/kprobe_profile
  } >$bus/$1/stats
  echo >$tracing/trace
  echo 1408 >$tracing/buffer_size_kb
}
bus_capture_send() { [ -d $bus ] && [ -b /dev/vda ] && tar -cf /dev/vda -C $bus .; }

# ---- The display boot: the board as the kernel's own drivers drive it ----
# The tree is the Pi's as the panel overlay sees it, with the overlay applied (display-board.dtsi):
# panel-mipi-dbi (built from the kernel's source with drm_mipi_dbi) on spi0.0 with the firmware
# file in /lib/firmware, its gpio-backlight on GPIO 24, and gpio-keys on the eight inputs. The
# bus is captured from the drivers' load on: the host replays it into the panel model and
# compares the glass once a picture was written to /dev/fb0 with that picture.
case_display() {
  local e=/tmp/display
  mkdir -p $e
  header=$(/lcdvm/lineprobe find pinctrl-bcm2711)
  header_sysfs=/sys/devices/platform/header-lines/${header#/dev/}
  for line in $inputs; do pull $line pull-up; done
  bus_capture_start display pinctrl-bcm2711
  for module in drm drm_kms_helper drm_dma_helper gpio_backlight drm_mipi_dbi panel-mipi-dbi; do
    insmod /lcdvm/modules/$module.ko || say "FAIL insmod $module"
  done
  local left=60
  while [ ! -e /dev/fb0 ] && [ $left -gt 0 ]; do
    sleep 1
    left=$((left - 1))
  done
  {
    echo "spi0.0 bound to: $(basename "$(readlink /sys/bus/spi/devices/spi0.0/driver)")"
    dmesg | grep -i -E 'mipi|panel|drm|firmware|backlight'
  } >$e/probe
  [ "$(basename "$(readlink /sys/bus/spi/devices/spi0.0/driver)")" = panel-mipi-dbi-spi ] &&
    [ -e /dev/fb0 ] && ! grep -q -E 'No config file|config: ' $e/probe
  verdict "display: panel-mipi-dbi bound to spi0.0 with the firmware file, /dev/fb0 made" $? $e/probe
  [ -e /dev/fb0 ] || return
  {
    echo "virtual size $(cat /sys/class/graphics/fb0/virtual_size), $(cat /sys/class/graphics/fb0/bits_per_pixel) bits a pixel"
  } >$e/fb
  grep -q -x 'virtual size 128,128, 16 bits a pixel' $e/fb
  verdict "display: /dev/fb0 of 128 x 128 pixels, 16 bits each" $? $e/fb

  # The console lets go of the framebuffer (its cursor would keep writing), then the picture.
  local console
  for console in /sys/class/vtconsole/vtcon*; do
    grep -q 'frame buffer' $console/name && echo 0 >$console/bind
  done
  bus_quiet 30
  cat /lcdvm/expect/picture.rgb565 >/dev/fb0
  sleep 1
  bus_quiet 30
  bus_capture_cut picture
  bus_capture_save display

  # The backlight's node drives GPIO 24.
  local backlight
  backlight=$(ls -d /sys/class/backlight/* | head -1)
  {
    echo "$backlight: max_brightness $(cat $backlight/max_brightness)"
    echo 0 >$backlight/brightness
    echo "brightness 0: GPIO 24 $(cat $header_sysfs/sim_gpio24/value)"
    echo 1 >$backlight/brightness
    echo "brightness 1: GPIO 24 $(cat $header_sysfs/sim_gpio24/value)"
  } >$e/backlight 2>&1
  grep -q -x 'brightness 0: GPIO 24 0' $e/backlight && grep -q -x 'brightness 1: GPIO 24 1' $e/backlight
  verdict "display: the backlight node switches GPIO 24" $? $e/backlight

  # gpio-keys: each input held 0.7 s gives its code's press, the kernel's repeats, its release.
  for module in evdev gpio_keys; do
    [ -e /sys/module/$module ] || insmod /lcdvm/modules/$module.ko || say "FAIL insmod $module"
  done
  sleep 1
  input_device lcdboard-keys >$e/device
  local node
  node=$(sed -n 's/^H: Handlers=.*\(event[0-9]*\).*/\1/p' $e/device)
  if [ -z "$node" ]; then
    verdict "display: gpio-keys makes the input device lcdboard-keys" 1 $e/device
    return
  fi
  /lcdvm/lineprobe keys /dev/input/$node >$e/events &
  local reader=$!
  wait_for reading $e/events 10
  local key
  for key in 6:103 19:108 5:105 26:106 13:28 21:2 20:3 16:4; do
    pull ${key%:*} pull-down
    sleep 0.7
    pull ${key%:*} pull-up
    sleep 0.3
  done
  kill $reader
  wait $reader
  : >$e/keys
  local failed=0 code
  for key in 6:103 19:108 5:105 26:106 13:28 21:2 20:3 16:4; do
    code=${key#*:}
    grep -E "^key $code [012]$" $e/events | awk -v line=${key%:*} -v code=$code '
      { v[NR] = $3 } END { repeats = 0; for (i = 2; i < NR; ++i) repeats += v[i] == 2
        ok = NR >= 3 && v[1] == 1 && v[NR] == 0 && repeats == NR - 2
        printf "GPIO %s (code %s): press %s, %d repeats, release %s\n", line, code, v[1] == 1 ? "yes" : "no", repeats, v[NR] == 0 ? "yes" : "no"
        exit !ok }' >>$e/keys || failed=1
  done
  [ "$(grep -v -c -E '^(reading|key [0-9]+ [012])' $e/events)" -eq 0 ] || failed=1
  verdict "display: gpio-keys gives press, repeats and release for each input" $failed $e/keys $e/device
  display_doctor
}

# lcd_doctor on the display mode: --mode display finds every part ok; the kernel build's checks
# find spi0.0 taken by the board's display driver.
display_doctor() {
  local e=/tmp/display
  mkdir -p /boot/firmware
  printf 'dtparam=spi=on\ndtoverlay=lcdboard-panel\ndtoverlay=lcdboard-keys\n' >/boot/firmware/config.txt
  (cd $lcd && exec ./lcd_doctor --mode display) >$e/doctor 2>&1
  local status=$?
  echo "status $status" >>$e/doctor
  [ $status -eq 0 ] && ! grep -q -E '^(warning|fault) ' $e/doctor
  verdict "display: lcd_doctor --mode display: every check ok, status 0" $? $e/doctor
  (cd $lcd && exec ./lcd_doctor) >$e/doctor-kernel 2>&1
  status=$?
  echo "status $status" >>$e/doctor-kernel
  [ $status -eq 1 ] &&
    grep -q "^fault   spi0.0: bound to panel-mipi-dbi-spi with this board's firmware" $e/doctor-kernel
  verdict "display: lcd_doctor for the kernel build: spi0.0 is the board's display driver" $? $e/doctor-kernel
}

for module in virtio_mmio virtio_blk; do
  insmod /lcdvm/modules/$module.ko || say "FAIL insmod $module"
done

for name in $cases; do
  case_$name
done
bus_capture_send
say end
poweroff -f
