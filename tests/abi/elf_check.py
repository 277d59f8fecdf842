"""What the ELF checks of this folder share: readelf, and the verdict over
a list of problems, which --expect-failure turns round for the probe that
shows a check can fail."""

import subprocess
import sys


def readelf(*args):
    run = subprocess.run(["readelf", "-W", *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"readelf {' '.join(args)} failed: {run.stderr}")
    return run.stdout


def verdict(problems, expect_failure, nothing_found):
    """Prints each problem and exits 1 unless the problems are as expected:
    none, or, with expect_failure, at least one (nothing_found says what
    the check should have caught)."""
    for problem in problems:
        print(("found (as expected): " if expect_failure else "FAIL: ") + problem)
    if expect_failure and not problems:
        print(f"FAIL: the check found nothing wrong with {nothing_found}")
        sys.exit(1)
    if not expect_failure and problems:
        sys.exit(1)
