#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build-asan/: every suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# priority: low
set -euo pipefail
exec "$(dirname "$0")/../preset-test.sh" sanitizer
