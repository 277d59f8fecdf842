# The test command's totals line, from the output of its stages: the counts
# of every ctest run in it (the Linux presets and the Windows stages; the
# memcheck and fuzz stages run no counted tests). ctest's
# "N% tests passed, F tests failed out of T" counts a skipped test among
# the passed, so each run's skips, listed after it under "The following
# tests did not run:" as "(Skipped)", come off its passed; a disabled test,
# listed there as "(Disabled)", is in no count of ctest's and is added to
# the skipped.
#
#   awk -f scripts/test_totals.awk LOG...
#
# Prints one line: totals: N passed, N failed, N skipped
/tests passed, [0-9]+ tests? failed out of [0-9]+$/ {
    passed += $NF - $4
    failed += $4
    listing = 0
}
/^The following tests did not run:$/ { listing = 1; next }
listing && /^[ \t]+[0-9]+ - .* \(Skipped\)$/ { passed--; skipped++; next }
listing && /^[ \t]+[0-9]+ - .* \(Disabled\)$/ { skipped++; next }
listing && !/^[ \t]+[0-9]+ - / { listing = 0 }
END { printf "totals: %d passed, %d failed, %d skipped\n", passed, failed, skipped }
