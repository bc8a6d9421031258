#!/usr/bin/env bash
# Runs every test; each one starts its own Xvfb and D-Bus session bus
# (tests/support/test-env.sh), so they can run side by side.
set -euo pipefail
build=${1:-build}
jobs=${KV_TEST_JOBS:-$(nproc)}
ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$jobs" "${@:2}"
