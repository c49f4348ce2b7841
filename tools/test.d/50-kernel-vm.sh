#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kernel build against Debian's own arm64 kernel in a virtual machine (qemu-system-aarch64):
# see tools/kernel-vm/run.sh. Its programs come from the cross build and the normal build.
# needs: 10-build 40-arm64
set -euo pipefail
exec "$(dirname "$0")/../kernel-vm/run.sh"
