#!/usr/bin/env bash
# Runs every benchmark under a private Xvfb and prints medians.
#   scripts/run-bench.sh [build-bench [program [benchmark options...]]]
# program picks the programs by the end of their name ("launch" runs
# app_bench_launch; a glob such as "ocr*" works too); the options go to
# each of them, e.g. --benchmark_filter=BM_IdleMemory.
# Ctrl+C stops the whole run, not only the benchmark running.
set -euo pipefail
build=${1:-build-bench}
only=${2:-*}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
job=

# A benchmark runs in a session of its own (setsid), so Ctrl+C reaches only
# this script, which ends that session's processes (the benchmark, the
# programs it started, its Xvfb and bus): a benchmark that turns SIGINT into
# a quit request of an event loop it is not running would go on otherwise,
# and the loop below would move to the next program.
stop() {
  trap - INT TERM
  if [ -n "$job" ]; then
    kill -TERM -- "-$job" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 -- "-$job" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$job" 2>/dev/null || true
  fi
  echo "run-bench: stopped" >&2
  exit 130
}
trap stop INT TERM

for b in "$build"/bin/*_bench_$only; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  # Started in the background (not a process-group leader), setsid makes
  # the new session in place, so $! is its id and its process group's.
  KV_SOURCE_DIR="$root" KV_BIN_DIR="$build/bin" setsid "$root/tests/support/test-env.sh" "$b" \
    --benchmark_repetitions="${KV_BENCH_REPS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_counters_tabular=true "${@:3}" &
  job=$!
  wait "$job" || status=1
  job=
done
exit $status
