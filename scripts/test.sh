#!/usr/bin/env bash
# The test command: installs what is missing, builds every preset and runs
# every test. Run from anywhere; exits non-zero on the first failure. It
# ends with one line per stage (what ran, where, how long) and a totals line
# of the test runners' counts: "totals: N passed, N failed, N skipped".
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
summary=()
record() {  # NAME WHERE SECONDS: one line of the closing summary
    summary+=("$(printf '%-22s %-34s %5ds' "$1" "$2" "$3")")
}

# stage NAME WHERE COMMAND...: runs COMMAND under a heading, keeps its output
# for the totals, and records how long it took.
stage() {
    local name=$1 where=$2 started=$SECONDS status=0
    shift 2
    printf '\n=== %s ===\n' "$name"
    "$@" 2>&1 | tee -a "$log" || status=$?
    record "$name" "$where" "$((SECONDS - started))"
    if [ "$status" -ne 0 ]; then
        printf '\n=== %s failed (exit status %d) ===\n' "$name" "$status"
        printf '%s\n' "${summary[@]}"
        exit "$status"
    fi
}

printf '\n=== setup ===\n'
setup_started=$SECONDS
bash scripts/setup.sh
source scripts/i386.sh
kvo_i386_setup
echo "32-bit x86 programs run here: $KVO_I386"
record setup "packages; 32-bit x86 $KVO_I386" "$((SECONDS - setup_started))"

build() {  # PRESET
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}
# The 64-bit builds come first: the release archives that the 32-bit
# builds' tests check hold the 64-bit builds' files as well.
stage "linux64 build" "native" build linux64
stage "linux64 tests" "native x86-64" ctest --preset linux64 -j "$jobs"
stage "linux32 build" "native" build linux32
stage "linux32 tests" "32-bit x86 $KVO_I386" ctest --preset linux32 -j "$jobs"
stage "dev build" "native" build dev
stage "dev tests" "native 64-bit, ASan+UBSan" ctest --preset dev -j "$jobs"
stage "windows64" "64-bit wine, native" bash scripts/test_windows.sh --bits 64
stage "windows32" "wine on 32-bit x86 $KVO_I386" bash scripts/test_windows.sh --bits 32
stage "memcheck64" "valgrind, native x86-64" bash scripts/test_memcheck.sh --bits 64
stage "memcheck32" "valgrind on 32-bit x86 $KVO_I386" bash scripts/test_memcheck.sh --bits 32
stage "fuzz" "native 64-bit, libFuzzer" bash scripts/test_fuzz.sh

printf '\n=== all tests passed ===\n'
printf '%s\n' "${summary[@]}"
# The runners' own counts, added up, skipped tests apart.
awk -f scripts/test_totals.awk "$log"
