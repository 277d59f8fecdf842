#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, into build/fuzz), writes their
# seed corpora and runs each target for a bounded time, one process at a
# time. Any finding (crash, sanitizer report, broken expectation, hang, leak)
# fails the script; the input that shows it is left in build/fuzz/artifacts/.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TARGETS   which targets to run (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"fuzz_database fuzz_address fuzz_utf8 fuzz_import"}
jobs=$(nproc 2>/dev/null || echo 2)
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_seeds $targets

rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds"
mkdir -p "$build/artifacts"

# Largest input per target: a database of a hundred-odd records is enough
# for every layout and keeps each run cheap (every read is a seek through the
# stream); conversion inputs must exceed the 1023-byte limit; an IPIP.net
# file needs 96 nodes (776 bytes) before its IPv4 part.
max_len() {
    case "$1" in
        fuzz_database) echo 1024 ;;
        fuzz_address) echo 128 ;;
        fuzz_utf8) echo 2048 ;;
        fuzz_import) echo 4096 ;;
    esac
}

failed=0
for target in $targets; do
    kind=${target#fuzz_}
    corpus="$build/corpus/$kind"
    log="$build/$target.log"
    mkdir -p "$corpus"
    status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$corpus" "$build/seeds/$kind" >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "fuzz: $target FAILED (exit $status) after ${execs:-?} executions; see $log and $build/artifacts/" >&2
        failed=1
    else
        printf 'fuzz: %-14s %10s executions in %ss (%s/s), no finding\n' "$target" "${execs:-?}" "$seconds" "${rate:-?}"
    fi
done
exit "$failed"
