#!/usr/bin/env bash
# The test command's totals line against ctest's real output: a project of
# one test of each outcome (passed, failed, skipped by exit status and by
# output, as gtest's skips are, disabled, not run) is run whole and in part,
# as two stages are, and the line must count each outcome where it belongs.
#
#   totals_count_skips.sh CMAKE CTEST TOTALS_AWK WORK
set -euo pipefail
cmake=$1 ctest=$2 totals=$3 work=$4
rm -rf "$work"
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(outcomes NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
add_test(NAME passes_too COMMAND sh -c "exit 0")
add_test(NAME fails COMMAND sh -c "exit 1")
add_test(NAME skips_by_status COMMAND sh -c "exit 77")
set_tests_properties(skips_by_status PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME skips_by_output COMMAND sh -c "echo '[  SKIPPED ] gtest style'")
set_tests_properties(skips_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME disabled COMMAND sh -c "exit 0")
set_tests_properties(disabled PROPERTIES DISABLED ON)
add_test(NAME not_run COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-program)
CMAKE
"$cmake" -S "$work/project" -B "$work/build" >/dev/null
cd "$work/build"
log=$work/log
check() {  # EXPECTED: the totals of the log so far
    local actual
    actual=$(awk -f "$totals" "$log")
    if [ "$actual" != "$1" ]; then
        echo "after the runs in $log: '$actual', expected '$1'" >&2
        exit 1
    fi
}
# Each run as the test command logs a stage: its whole output.
"$ctest" -j 3 >>"$log" 2>&1 || true
check "totals: 2 passed, 2 failed, 3 skipped"
"$ctest" -R 'passes_too|skips_by_status' >>"$log" 2>&1
check "totals: 3 passed, 2 failed, 4 skipped"
"$ctest" -R '^passes$' >>"$log" 2>&1
check "totals: 4 passed, 2 failed, 4 skipped"
echo "the totals line counts passed, failed and skipped tests apart"
rm -rf "$work"
