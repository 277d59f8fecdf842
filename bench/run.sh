#!/usr/bin/env bash
# Builds the benchmarks (bench preset: 64-bit, optimized, no sanitizers) and
# runs them. The program prints Google Benchmark's table, then each reader
# figure as a multiple of its in-memory floor measured in the same run.
#
#   bench/run.sh                       # 5 interleaved repetitions, medians
#   BUILD_DIR=/tmp/b bench/run.sh      # build elsewhere than build/bench
#   bench/run.sh --benchmark_filter=lookup   # arguments replace the defaults
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/bench}"

cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target kvo_bench -j"$(nproc)" >/dev/null

if [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
fi
exec "$build/bench/kvo_bench" "$@"
