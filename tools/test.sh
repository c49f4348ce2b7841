#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the stages of tools/test.d/ (each a script), side by
# side wherever one does not use what another makes. A stage says so on lines of its opening
# comment:
#   # needs: 10-build 40-arm64   it uses what those make: it starts once they have passed, and
#                                fails unrun if one fails
#   # priority: low              nothing waits for it: it gets the cores the others leave
# Each stage writes to build-logs/<stage>.log; the command says when each stage ends, then the
# wall time of each, and fails with the last lines of the log of every stage that failed.
#
# The job count is tools/jobs.sh's (the cores, fewer where memory is short; LCD_JOBS sets it).
# The stages' builds share a make job server of that many jobs, so that side by side they run no
# more compilers than one build alone would; the low-priority ones share a second one (as far as
# memory allows) and run niced. At most half as many stages as jobs run at once (one
# after the other on a machine of 2 or 3 cores).
#   tools/test.sh                        every stage
#   tools/test.sh 10-build 20-install    those stages and the ones they need
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh
unset MAKEFLAGS MFLAGS
source tools/jobs.sh
export LCD_JOBS=$jobs
# Compiles go through ccache, its store outside the clone (as the VM stage's downloads), so that a
# fresh clone compiles only what changed since the last run on this machine. Every build, test
# and check still runs; a compile that warns is replayed with its warnings, and one that fails is
# never stored. Paths below the clone are hashed relative to it, so clones in other folders hit.
# LCDBOARD_CCACHE=0 compiles everything anew.
if [ "${LCDBOARD_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    export CCACHE_DIR=${CCACHE_DIR:-/var/cache/lcdboard-ccache}
  else
    export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lcdboard-ccache}
  fi
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  echo "compiles through ccache, its store in $CCACHE_DIR"
fi
lanes=$((jobs / 2))
[ "$lanes" -ge 1 ] || lanes=1
# The low-priority pool: as many jobs, within what memory holds beside the first pool (niced,
# they take the cores the others leave, and all of them once the others are done).
spare=$jobs
memory_jobs=$(($(sed -n -E 's/^MemAvailable: *([0-9]+) kB$/\1/p' /proc/meminfo) / (600 * 1024) - jobs))
[ "$memory_jobs" -ge "$spare" ] || spare=$memory_jobs
[ "$spare" -ge 1 ] || spare=1

declare -A path needs priority state started took
names=()
for stage in tools/test.d/[0-9]*.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  names+=("$name")
  path[$name]=$stage
  header=$(sed -n '1,/^[^#]/p' "$stage")
  needs[$name]=$(sed -n -E 's/^# needs: *(.*)$/\1/p' <<<"$header")
  priority[$name]=$(sed -n -E 's/^# priority: *(.*)$/\1/p' <<<"$header")
done
for name in "${names[@]}"; do
  for need in ${needs[$name]}; do
    [ -n "${path[$need]:-}" ] || { echo "$name needs $need, which is not a stage of tools/test.d/" >&2; exit 2; }
  done
done

# The stages asked for and what they need, or all.
wanted=()
want() {  # NAME
  local need
  [[ " ${wanted[*]} " == *" $1 "* ]] && return
  for need in ${needs[$1]}; do want "$need"; done
  wanted+=("$1")
}
if [ $# -gt 0 ]; then
  for name in "$@"; do
    [ -n "${path[$name]:-}" ] || { echo "no stage $name in tools/test.d/" >&2; exit 2; }
    want "$name"
  done
else
  wanted=("${names[@]}")
fi
for name in "${wanted[@]}"; do state[$name]=waiting; done

logs=$top/build-logs
mkdir -p "$logs"

# A job server: a pipe holding one token per job beyond the first (each make has one of its own).
# Make hands it down to the builds it starts; tools/jobs.sh leaves out -j where there is one.
job_server() {  # JOBS VARIABLE: opens it, its descriptor into VARIABLE
  local fifo descriptor
  fifo=$(mktemp -u)
  mkfifo -m 600 "$fifo"
  exec {descriptor}<>"$fifo"
  rm "$fifo"
  [ "$1" -le 1 ] || printf '%*s' $(($1 - 1)) '' | tr ' ' + >&"$descriptor"
  printf -v "$2" %s "$descriptor"
}
job_server "$jobs" slots
job_server "$spare" spare_slots

# Each stage runs in a session of its own, so that it can be stopped whole: when this command is
# interrupted or ends early, the stages still running are stopped.
declare -A pid_of
stop_running() {
  local name
  for name in "${!pid_of[@]}"; do kill -TERM -- "-${pid_of[$name]}" 2>/dev/null || true; done
}
trap 'stop_running; exit 130' INT
trap 'stop_running; exit 143' TERM
trap 'stop_running' EXIT

start() {  # NAME
  if [ "${priority[$1]}" = low ]; then
    MAKEFLAGS="-j --jobserver-auth=$spare_slots,$spare_slots" nice -n 10 setsid bash "${path[$1]}" \
      </dev/null >"$logs/$1.log" 2>&1 &
  else
    MAKEFLAGS="-j --jobserver-auth=$slots,$slots" setsid bash "${path[$1]}" \
      </dev/null >"$logs/$1.log" 2>&1 &
  fi
  pid_of[$1]=$!
  state[$1]=running
  started[$1]=$SECONDS
  echo "== $1 (build-logs/$1.log)"
}

# ready NAME: 0 when every stage it needs has passed, 1 while one has yet to, 2 when one failed.
ready() {
  local need
  for need in ${needs[$1]}; do
    case ${state[$need]} in
    passed) ;;
    failed | skipped) return 2 ;;
    *) return 1 ;;
    esac
  done
  return 0
}

echo "$jobs jobs (and $spare for the stages of low priority), up to $lanes stages at once"
while :; do
  running=0
  for name in "${wanted[@]}"; do [ "${state[$name]}" != running ] || running=$((running + 1)); done
  # The stages others wait for first, then those of low priority, each in name order.
  for round in normal low; do
    for name in "${wanted[@]}"; do
      [ "${state[$name]}" = waiting ] || continue
      if [ $round = low ]; then [ "${priority[$name]}" = low ] || continue; else [ "${priority[$name]}" != low ] || continue; fi
      status=0
      ready "$name" || status=$?
      if [ $status -eq 2 ]; then
        state[$name]=skipped
        echo "-- $name: not run, a stage it needs failed"
      elif [ $status -eq 0 ] && [ $running -lt $lanes ]; then
        start "$name"
        running=$((running + 1))
      fi
    done
  done
  [ $running -gt 0 ] || break
  ended=""
  status=0
  wait -n -p ended "${pid_of[@]}" || status=$?
  for name in "${!pid_of[@]}"; do
    [ "${pid_of[$name]}" = "$ended" ] || continue
    unset "pid_of[$name]"
    took[$name]=$((SECONDS - started[$name]))
    if [ $status -eq 0 ]; then
      state[$name]=passed
      echo "-- $name: passed, ${took[$name]} s"
    else
      state[$name]=failed
      echo "-- $name: FAILED (status $status), ${took[$name]} s"
    fi
  done
done

failed=0
for name in "${wanted[@]}"; do
  [ "${state[$name]}" = failed ] || continue
  failed=1
  echo "== $name failed; the end of build-logs/$name.log:"
  tail -n 40 "$logs/$name.log"
done
echo "== time per stage ($SECONDS s in all)"
for name in "${wanted[@]}"; do
  case ${state[$name]} in
  passed) printf '%5d s  %s\n' "${took[$name]}" "$name" ;;
  failed) printf '%5d s  %s  FAILED\n' "${took[$name]}" "$name" ;;
  *) printf '         %s  not run\n' "$name" ;;
  esac
done
[ $failed -eq 0 ] && [[ " ${state[*]} " != *" skipped "* ]]
