# SPDX-License-Identifier: MIT
# Sourced by the scripts that build or run tests:  source tools/jobs.sh
# Sets jobs, how many compilers or test programs to run at once here: the cores, but no more
# than the available memory holds at 600 MB each (most compilers of this tree take 200 to 400 MB,
# the largest of the sanitizer build about 900 MB): a Pi Zero 2 W with 512 MB gets 1, a 2 GB
# Pi 4 gets 2. LCD_JOBS, when set, is taken as it is (the test command sets it for its stages).
# Sets build_jobs, the option cmake --build and make take for it: none where MAKEFLAGS hands
# down a job server (the test command's stages share one, so that side by side they do not run
# more compilers than it allows), "-j N" otherwise.
if [ -n "${LCD_JOBS:-}" ]; then
  jobs=$LCD_JOBS
else
  jobs=$(nproc)
  available_kb=$(sed -n -E 's/^MemAvailable: *([0-9]+) kB$/\1/p' /proc/meminfo)
  if [ -n "$available_kb" ] && [ $((available_kb / (600 * 1024))) -lt "$jobs" ]; then
    jobs=$((available_kb / (600 * 1024)))
  fi
  [ "$jobs" -ge 1 ] || jobs=1
  unset available_kb
fi
if [[ " ${MAKEFLAGS:-} " == *" --jobserver-auth="* ]]; then
  build_jobs=()
else
  build_jobs=(-j "$jobs")
fi
