#!/usr/bin/env bash
# Builds the benchmarks (bench preset: 64-bit, optimized, no sanitizers) and
# runs them. The program prints Google Benchmark's table, then each reader
# figure as a multiple of its in-memory floor measured in the same run, and
# ipdb's lookup and export timed as whole processes against theirs. Then,
# where strace is installed, the system calls the reader makes per lookup
# and per exported record, counted by strace -c on the same database (the
# calls of the set-up alone, counted apart, taken away).
#
#   bench/run.sh                       # 5 interleaved repetitions, medians
#   BUILD_DIR=/tmp/b bench/run.sh      # build elsewhere than build/bench
#   bench/run.sh --benchmark_filter=lookup   # arguments replace the defaults
#   bench/run.sh --calls               # the system-call counts alone, no timing
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/bench}"

cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target kvo_bench ipdb -j"$(nproc)" >/dev/null
bench="$build/bench/kvo_bench"

# --calls skips the timings, which take minutes before the counts.
calls_only=false
if [ "$*" = "--calls" ]; then
    calls_only=true
elif [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
fi
if ! $calls_only; then
    "$bench" "$@"
    # ipdb as admins run it, whole processes beside their floors.
    "$bench" --time-tools="$build/ipdb"
fi

if ! command -v strace >/dev/null; then
    echo "system calls: not counted (install strace: apt-get install strace)"
    if $calls_only; then
        exit 1
    fi
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# calls MODE: the total of strace -c's table for one run; the run's units
# (lookups or lines) go to $work/MODE.units.
calls() {
    strace -f -c -o "$work/$1.strace" "$bench" --count-calls="$1" >"$work/$1.out"
    sed -n 's/^units: //p' "$work/$1.out" >"$work/$1.units"
    awk '$NF == "total" {print $4 + 0}' "$work/$1.strace"
}
setup=$(calls setup)
lookup=$(calls lookup)
export_=$(calls export)
awk -v s="$setup" -v l="$lookup" -v e="$export_" -v lu="$(cat "$work/lookup.units")" -v eu="$(cat "$work/export.units")" \
    'BEGIN {printf "system calls (strace -c): %.1f per lookup over %d addresses, %.2f per exported record over %d records\n",
                   (l - s) / lu, lu, (e - s) / eu, eu}'

# ipdb's calls (lseek and read) on the same database: per address of a
# lookup of 2,000 (a one-address run taken away), per exported record, and
# verify's in all: it reads the file in 1 MiB runs, a handful of calls.
"$bench" --write-database="$work/qqwry.dat" >/dev/null
head -n 2000 "$work/qqwry.dat.addresses" >"$work/2000"
head -n 1 "$work/qqwry.dat.addresses" >"$work/1"
ipdb="$build/ipdb"
reads() {  # reads NAME INPUT ARGS...: lseek + read calls of ipdb ARGS
    local name=$1 input=$2
    shift 2
    strace -f -c -e trace=lseek,read -o "$work/$name.strace" "$ipdb" "$@" <"$input" >/dev/null 2>&1
    awk '$NF == "lseek" || $NF == "read" {s += $4} END {print s + 0}' "$work/$name.strace"
}
records=$("$ipdb" info "$work/qqwry.dat" | sed -n 's/^records: *//p')
one=$(reads one "$work/1" lookup --raw "$work/qqwry.dat")
many=$(reads many "$work/2000" lookup --raw "$work/qqwry.dat")
exported=$(reads export /dev/null export "$work/qqwry.dat" /dev/null)
verified=$(reads verify /dev/null verify "$work/qqwry.dat")
awk -v o="$one" -v m="$many" -v e="$exported" -v v="$verified" -v r="$records" \
    'BEGIN {printf "ipdb calls (strace -c, lseek + read): lookup %.1f per address, export %.2f per record (%d records), verify %d in all
",
                   (m - o) / 1999, e / r, r, v
            printf "ipdb calls in all: lookup of 1 address %d, of 2,000 %d, export %d, verify %d (the file read once, whole, in each; a lookup also reads its addresses)
",
                   o, m, e, v}'

