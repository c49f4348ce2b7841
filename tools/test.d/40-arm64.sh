#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Raspberry Pi as a tested target: the 64-bit cross build (build-arm64/); 41-arm64-tests.sh
# runs its whole suite under qemu-user. The 32-bit one runs with tools/cross-test.sh armhf.
set -euo pipefail
case $(dpkg --print-architecture) in
arm64 | armhf)
  # On a Pi the builds above are already the target's own.
  echo "native $(dpkg --print-architecture) machine: the cross build is not needed"
  exit 0
  ;;
esac
exec "$(dirname "$0")/../cross-test.sh" arm64 build
