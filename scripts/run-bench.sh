#!/usr/bin/env bash
# Runs every benchmark under a private Xvfb and prints medians.
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for b in "$build"/bin/*_bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  KV_SOURCE_DIR="$root" KV_BIN_DIR="$build/bin" "$root/tests/support/test-env.sh" "$b" \
    --benchmark_repetitions="${KV_BENCH_REPS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_counters_tabular=true || status=1
done
exit $status
