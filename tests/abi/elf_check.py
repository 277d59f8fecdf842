"""What the ELF checks of this folder share: readelf, the processor check,
and the verdict over a list of problems, which --expect-failure turns round
for the probe that shows a check can fail."""

import re
import subprocess
import sys


def readelf(*args):
    run = subprocess.run(["readelf", "-W", *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"readelf {' '.join(args)} failed: {run.stderr}")
    return run.stdout


# What a server of each kind loads: 32-bit x86 or x86-64 ELF.
MACHINES = {32: ("ELF32", "Intel 80386", "32-bit x86"), 64: ("ELF64", "Advanced Micro Devices X86-64", "x86-64")}


def elf_class_problems(path, bits):
    """The problems of a file that is not an ELF file for the processor of
    the given width."""
    elf_class, machine, name = MACHINES[bits]
    header = readelf("-h", path)
    problems = []
    if not re.search(r"Class:\s+" + elf_class + r"\b", header):
        problems.append(f"is not an {elf_class} file, as {name} needs")
    if not re.search(r"Machine:\s+" + re.escape(machine), header):
        problems.append(f"is not for {name} ({machine})")
    return problems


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
