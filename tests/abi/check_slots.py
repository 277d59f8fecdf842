#!/usr/bin/env python3
"""Checks the slot of every host-interface method against slots.txt, as the
compilers lay the tables out for each target the library meets, on both
processors (the slots do not change with the pointer's size):

  i686-linux-gnu, x86_64-linux-gnu
      the Linux library and a GCC- or clang-built SourceMod (Itanium)
  i686-w64-mingw32, x86_64-w64-mingw32
      the Windows library as mingw g++ builds it
  i686-pc-windows-msvc, x86_64-pc-windows-msvc
      a SourceMod built with Microsoft's compiler

The Linux targets are checked against the Itanium column, the others
against the Microsoft one: the mingw-built library must put every method
where a Microsoft-built server looks for it.

--self-test moves declarations in a copy of sdk/ and expects the check to
fail, so that a check that cannot fail is noticed."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TARGETS = [
    ("i686-linux-gnu", "itanium"),
    ("x86_64-linux-gnu", "itanium"),
    ("i686-w64-mingw32", "microsoft"),
    ("x86_64-w64-mingw32", "microsoft"),
    ("i686-pc-windows-msvc", "microsoft"),
    ("x86_64-pc-windows-msvc", "microsoft"),
]

SECTION = re.compile(r"^V[Ff]?[Tt]able indices for '([^']+)' \((\d+) entries\)\.")
ENTRY = re.compile(r"^\s+(\d+) \| (.*)$")


def read_table(path):
    expected = {"itanium": {}, "microsoft": {}}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 4:
                sys.exit(f"{path}:{number}: expected 4 columns: class, method, itanium, microsoft")
            cls, method, itanium, microsoft = fields
            for abi, slot in (("itanium", itanium), ("microsoft", microsoft)):
                if slot != "-":
                    expected[abi].setdefault(cls, {})[method] = int(slot)
    return expected


def method_key(cls, text):
    """The method's name as slots.txt writes it: destructors as ~[kind]."""
    match = re.search(re.escape(cls) + r"::(~?\w+)\(", text)
    if not match:
        return None
    name = match.group(1)
    if name == "ScalarDeletingDestructor":
        # mingw's stand-in for the one destructor slot of Microsoft's ABI.
        return "~[scalar-deleting]"
    if name.startswith("~"):
        kind = re.search(r"\[(complete|deleting|scalar deleting)\]", text)
        return "~[" + (kind.group(1).replace(" ", "-") if kind else "?") + "]"
    return name


def dump_layouts(clang, target, sdk, probe):
    # Only a compile that generates code lays the tables out.
    cmd = [clang, "--target=" + target, "-std=c++17", "-ffreestanding", "-I", sdk,
           "-Xclang", "-fdump-vtable-layouts", "-c", "-o", os.devnull, probe]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed:\n{run.stderr}")
    layouts = {}
    cls = None
    for line in run.stdout.splitlines():
        section = SECTION.match(line)
        entry = ENTRY.match(line)
        if section:
            cls = section.group(1)
            layouts.setdefault(cls, {})
        elif entry and cls is not None:
            key = method_key(cls, entry.group(2))
            if key is not None:
                layouts[cls][key] = int(entry.group(1))
        elif not line.strip():
            cls = None
    return layouts


def check(clang, sdk, probe, table):
    expected = read_table(table)
    problems = []
    for target, abi in TARGETS:
        layouts = dump_layouts(clang, target, sdk, probe)
        for cls, methods in sorted(expected[abi].items()):
            # An interface-7 build ends before OnCoreMapEnd, which the table
            # lists for the Linux build only.
            actual = layouts.get(cls)
            if actual is None:
                problems.append(f"{target}: no table laid out for {cls}")
                continue
            for method, slot in sorted(methods.items(), key=lambda kv: kv[1]):
                got = actual.get(method)
                if got != slot:
                    where = "missing" if got is None else f"in slot {got}"
                    problems.append(f"{target}: {cls}::{method} belongs in slot {slot} ({abi}), is {where}")
            for method, got in sorted(actual.items(), key=lambda kv: kv[1]):
                if method not in methods:
                    problems.append(f"{target}: {cls}::{method} in slot {got} is not in the table")
        count = sum(len(m) for m in expected[abi].values())
        print(f"{target}: {count} slots checked against the {abi} column")
    return problems


def self_test(clang, sdk, probe, table):
    """Each mutation must make the check fail."""
    mutations = [
        ("IShareSys.h", "move TestFeature one slot up",
         lambda s: move_before(s, "    virtual void TestFeature() = 0;", "    virtual void DropCapabilityProvider() = 0;")),
        ("sdk_abi.h", "declare the destructor under mingw as well",
         lambda s: s.replace("#if defined(_WIN32) && !defined(_MSC_VER)", "#if 0")),
        ("IRootConsole.h", "swap the root console's print and its menu line",
         lambda s: move_before(s, "    virtual void DrawGenericOption(", "    virtual void ConsolePrint(")),
        ("sp_vm_api.h", "drop one unused slot of the 1.10-1.12 script context",
         lambda s: s.replace("    virtual void HeapPop() = 0;", "", 1)),
        ("sp_vm_api.h", "swap two unused slots of the 1.13 script context",
         lambda s: move_before(s, "    virtual void GetMemUsage() = 0;", "    virtual void IsPaused() = 0;")),
        ("sp_vm_api.h", "move the 1.13 script context's ThrowNativeError before ThrowNativeErrorEx",
         lambda s: move_within(s, "namespace line1_13 {", "    virtual cell_t ThrowNativeError(",
                               "    virtual cell_t ThrowNativeErrorEx(")),
    ]
    failures = []
    for filename, what, mutate in mutations:
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "sdk")
            shutil.copytree(sdk, copy)
            path = os.path.join(copy, filename)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            mutated = mutate(text)
            if mutated == text:
                failures.append(f"mutation '{what}' did not apply to {filename}")
                continue
            with open(path, "w", encoding="utf-8") as f:
                f.write(mutated)
            if not check(clang, copy, probe, table):
                failures.append(f"the check passed although {filename} was changed: {what}")
            else:
                print(f"self-test: '{what}' is caught")
    return failures


def move_before(text, line, anchor):
    """Moves the line holding `line` to just before the one holding `anchor`."""
    lines = text.split("\n")
    moved = [l for l in lines if l.startswith(line)]
    if len(moved) != 1:
        return text
    lines.remove(moved[0])
    at = next((n for n, l in enumerate(lines) if l.startswith(anchor)), None)
    if at is None:
        return text
    lines.insert(at, moved[0])
    return "\n".join(lines)


def move_within(text, section, line, anchor):
    """move_before, in the part of the text from the line holding `section` on."""
    at = text.find(section)
    if at < 0:
        return text
    return text[:at] + move_before(text[at:], line, anchor)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--clang", default="clang++-14")
    parser.add_argument("--sdk", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if shutil.which(args.clang) is None:
        sys.exit(f"{args.clang} not found: run scripts/setup.sh (package clang-14)")
    if args.self_test:
        failures = self_test(args.clang, args.sdk, args.probe, args.table)
        for failure in failures:
            print("FAIL:", failure)
        sys.exit(1 if failures else 0)
    problems = check(args.clang, args.sdk, args.probe, args.table)
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        sys.exit(1)
    print("every slot where the server looks for it")


if __name__ == "__main__":
    main()
