#!/usr/bin/env python3
"""Checks that a program needs nothing of the system that runs it, as the
released ipdb must (it runs on hosts with an older C library, or none):

  - an ELF executable for the processor given (--bits 32: x86, 64: x86-64);
  - no program interpreter (PT_INTERP): the kernel starts it itself;
  - no dynamic section, hence no library it needs (DT_NEEDED) and no
    symbol version it asks for.

--expect-failure inverts the verdict, for the dynamic program that shows
the check can fail."""

import argparse
import re

from elf_check import elf_class_problems, readelf, verdict


def problems_of(path, bits):
    problems = elf_class_problems(path, bits)
    header = readelf("-h", path)
    if not re.search(r"Type:\s+EXEC\b", header):
        problems.append("is not an executable of fixed addresses (ET_EXEC), as -static makes")

    segments = readelf("-l", path)
    if re.search(r"^\s*INTERP\b", segments, re.MULTILINE):
        interpreter = re.search(r"Requesting program interpreter: ([^\]]+)\]", segments)
        problems.append(f"names a program interpreter ({interpreter.group(1) if interpreter else 'PT_INTERP'})")
    if re.search(r"^\s*DYNAMIC\b", segments, re.MULTILINE):
        problems.append("has a dynamic segment (PT_DYNAMIC)")

    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d", path))
    for lib in needed:
        problems.append(f"needs {lib}")
    versions = sorted(set(re.findall(r"Name: (\S+_[0-9][0-9.]*)", readelf("-V", path))))
    if versions:
        problems.append(f"asks for the symbol versions {', '.join(versions)}")
    return needed, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--bits", type=int, choices=(32, 64), default=32)
    parser.add_argument("--expect-failure", action="store_true")
    args = parser.parse_args()
    needed, problems = problems_of(args.program, args.bits)
    print(f"{args.program}: needs {', '.join(needed) or 'nothing'}")
    verdict(problems, args.expect_failure, "a dynamically linked program")
    if not problems:
        print("static: no interpreter, no dynamic section, no library or symbol version needed")


if __name__ == "__main__":
    main()
