#!/usr/bin/env bash
# The Raspberry Pi as a tested target: the 64-bit cross build and its whole suite under qemu-user.
# The 32-bit one runs with tools/cross-test.sh armhf.
set -euo pipefail
exec "$(dirname "$0")/../cross-test.sh" arm64
