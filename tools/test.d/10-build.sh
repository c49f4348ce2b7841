#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build/: the normal build, warnings as errors, and every suite.
set -euo pipefail
exec "$(dirname "$0")/../preset-test.sh" default
