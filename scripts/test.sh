#!/usr/bin/env bash
# The test command: installs what is missing, builds every preset and runs
# every test. Run from anywhere; exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
stage() { printf '\n=== %s ===\n' "$*"; }

stage "setup"
bash scripts/setup.sh
source scripts/i386.sh
kvo_i386_setup
echo "32-bit x86 programs run here: $KVO_I386"

for preset in linux32 dev; do
    stage "$preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    stage "$preset: tests"
    ctest --preset "$preset" -j "$jobs"
done

for extra in scripts/test_windows.sh scripts/test_memcheck.sh scripts/test_fuzz.sh; do
    stage "$extra"
    bash "$extra"
done

if [ "$KVO_I386" = native ]; then
    stage "all tests passed"
else
    stage "all tests passed; the Windows programs were built but not run (no 32-bit x86 mode here)"
fi
