#!/usr/bin/env python3
"""Checks what a shipped Linux binary asks of the system that loads it:

  - it is an ELF file for the processor given (--bits 32 or 64);
  - it needs the C library and nothing else (libm would be allowed, if the
    code used it): no C++ runtime, no libgcc_s;
  - no symbol version of the C++ runtime (GLIBCXX, CXXABI) or of libgcc
    (GCC), and none of the C library above GLIBC_2.17;
  - no exception tables and no type information;
  - the library exports GetSMExtAPI alone.

--program checks a program instead of the extension library: it may also
need libdl.so.2, where a glibc before 2.34 keeps dlopen, and its exports
are not checked.

--expect-failure inverts the verdict, for the probe that shows the check
can fail."""

import argparse
import re

from elf_check import elf_class_problems, readelf, verdict

ALLOWED_NEEDED = {"libc.so.6", "libm.so.6"}
ALLOWED_NEEDED_PROGRAM = ALLOWED_NEEDED | {"libdl.so.2"}
HIGHEST_GLIBC = (2, 17)


def problems_of(path, program, bits):
    problems = elf_class_problems(path, bits)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d", path))
    if "libc.so.6" not in needed:
        problems.append("does not name libc.so.6 among the libraries it needs")
    for lib in needed:
        if lib not in (ALLOWED_NEEDED_PROGRAM if program else ALLOWED_NEEDED):
            problems.append(f"needs {lib}")

    versions = set(re.findall(r"Name: ((?:GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+)", readelf("-V", path)))
    for version in sorted(versions):
        family, _, number = version.partition("_")
        if family != "GLIBC":
            problems.append(f"references the symbol version {version}")
        elif tuple(int(n) for n in number.split(".")) > HIGHEST_GLIBC:
            problems.append(f"references {version}, above GLIBC_2.{HIGHEST_GLIBC[1]}")

    if not program:
        exported = set()
        for line in readelf("--dyn-syms", path).splitlines():
            fields = line.split()
            # Num: Value Size Type Bind Vis Ndx Name
            if len(fields) >= 8 and fields[4] in ("GLOBAL", "WEAK") and fields[6] != "UND":
                exported.add(fields[7].split("@")[0])
        if exported != {"GetSMExtAPI"}:
            problems.append(f"exports {sorted(exported)}, not GetSMExtAPI alone")

    if ".gcc_except_table" in readelf("-S", path):
        problems.append("has exception tables (.gcc_except_table)")
    typeinfo = [s for s in re.findall(r"\s(_ZT[IS]\S+)", readelf("-s", path))]
    if typeinfo:
        problems.append(f"has type information: {', '.join(sorted(set(typeinfo))[:5])}")
    return needed, versions, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("library")
    parser.add_argument("--program", action="store_true")
    parser.add_argument("--bits", type=int, choices=(32, 64), default=32)
    parser.add_argument("--expect-failure", action="store_true")
    args = parser.parse_args()
    needed, versions, problems = problems_of(args.library, args.program, args.bits)
    print(f"{args.library}: needs {', '.join(needed) or 'nothing'}; symbol versions {', '.join(sorted(versions))}")
    verdict(problems, args.expect_failure, "a binary built to need the C++ runtime")


if __name__ == "__main__":
    main()
