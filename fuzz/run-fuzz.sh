#!/bin/sh
# run-fuzz.sh <fuzzer> <seed corpus> <work folder> <seconds> [fuzzer options...]
# Runs a libFuzzer target for a few seconds on a copy of its seeds: what it
# adds to the corpus, and any crash or hang it finds, go to the work folder,
# never into the source tree.
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4
rm -rf "$work"
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/"
cd "$work"
# Qt keeps its font engines and caches to the end: not leaks of the readers.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export ASAN_OPTIONS
# A hang is an input that takes a minute: a loaded machine may take seconds.
# A fixed seed makes a short run repeatable: what it finds, it finds again
# (KV_FUZZ_SEED=0 lets libFuzzer choose).
exec "$fuzzer" -seed="${KV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus"
