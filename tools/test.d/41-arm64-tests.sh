#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole suite of the 64-bit cross build (40-arm64.sh) under qemu-user.
# needs: 40-arm64
set -euo pipefail
case $(dpkg --print-architecture) in
arm64 | armhf)
  echo "native $(dpkg --print-architecture) machine: the suite ran natively in build/"
  exit 0
  ;;
esac
exec "$(dirname "$0")/../cross-test.sh" arm64 test
