#!/usr/bin/env bash
# Runs the Linux extension of one processor (--bits 32, the default, or 64)
# under valgrind memcheck, driven by the stand-in host of the same build
# exactly as a server drives it: load (and a refused load), lookups of
# every sample record and of rejected texts in both modes and with buffer
# sizes a script may pass, `sm kvo` at the console, then unload and library
# unload. Any memory error or any byte definitely lost fails the script.
#
#   test_memcheck.sh [--bits 32|64]
#
# Expects build/linux32 or build/linux64 to be built (the test command
# builds them first). On a machine that runs 32-bit programs only through
# qemu (scripts/i386.sh), valgrind's 32-bit tool runs under it too: the
# shipped library is what is checked, either way; the 64-bit one runs
# natively. A program with known errors runs first, so that a valgrind that
# stopped seeing errors fails here instead of passing.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: test_memcheck.sh [--bits 32|64]" >&2; exit 2; }
bits=32
case "${1:-}" in
"") ;;
--bits) [ "$#" -eq 2 ] && { [ "$2" = 32 ] || [ "$2" = 64 ]; } || usage; bits=$2 ;;
*) usage ;;
esac

build=build/linux$bits
release_binaries=$build/release_binaries.cmake
[ -f "$release_binaries" ] || { echo "memcheck: $build has no build: build the linux$bits preset first" >&2; exit 1; }
exthost="$build/exthost"
ipdb="$build/ipdb"
# The library as its build names it.
library=$(sed -n 's/^set(KVO_RELEASE_LIBRARY "\(.*\)")$/\1/p' "$release_binaries")
probe="$build/tests/memcheck_broken_probe"
for f in "$exthost" "$ipdb" "$library" "$probe"; do
    if [ ! -f "$f" ]; then
        echo "memcheck: $f is missing: build the linux$bits preset first" >&2
        exit 1
    fi
done
if [ "$bits" = 32 ]; then
    source scripts/i386.sh
    kvo_i386_setup
    echo "memcheck: 32-bit x86 programs run $KVO_I386 here"
else
    echo "memcheck: x86-64 programs run natively"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sm="$work/sourcemod"
mkdir -p "$sm/configs/kvo_ipdata"
"$ipdb" build --utf8 data/sample.tsv "$sm/configs/kvo_ipdata/qqwry.dat" >/dev/null

# Every record's first and last address, then texts the validation rejects
# or stretches (carries, extra components, saturation, the empty text).
mapfile -t starts < <(cut -f1 data/sample.tsv)
mapfile -t ends < <(cut -f2 data/sample.tsv)
odd=("" "1.2.3" "abc.def.ghi" "1.2.3.300" "999.999.999.999" ".1.2.3.4" "99999999999" "1..2.3.4"
     "$(printf '\xb1\xb1\xbe\xa9.1.2.3')" "$(head -c 5000 /dev/zero | tr '\0' '7')")

runs=0
# memcheck EXPECTED_STATUS NAME ARGS...: runs exthost under memcheck and
# fails unless it exits with EXPECTED_STATUS and memcheck saw nothing.
memcheck() {
    local expected=$1 name=$2
    shift 2
    local log="$work/$name.valgrind" out="$work/$name.out" status=0
    valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --log-file="$log" "$exthost" "$@" >"$out" 2>"$work/$name.err" || status=$?
    if ! grep -q 'ERROR SUMMARY: 0 errors' "$log" || [ "$status" -ne "$expected" ]; then
        cat "$log" "$work/$name.err" >&2
        echo "memcheck: $name: exit status $status (expected $expected); see the report above" >&2
        exit 1
    fi
    runs=$((runs + 1))
    printf 'memcheck: %-16s %s\n' "$name" "$(grep -o 'ERROR SUMMARY: .*' "$log")"
}

# valgrind must see each kind of error that would fail a run below.
valgrind --leak-check=full --errors-for-leak-kinds=definite --log-file="$work/probe.valgrind" "$probe" >/dev/null 2>&1 || true
for kind in 'Invalid write of size 1' 'Conditional jump or move depends on uninitialised value' 'definitely lost: 8 bytes in 1 blocks'; do
    if ! grep -q "$kind" "$work/probe.valgrind"; then
        cat "$work/probe.valgrind" >&2
        echo "memcheck: valgrind did not report '$kind' in a program that has it; its clean reports cannot be trusted" >&2
        exit 1
    fi
done
echo "memcheck: valgrind reports the probe's invalid write, uninitialised jump and lost block"

memcheck 0 utf8 --utf8 "$library" "$sm" "${starts[@]}" "${ends[@]}" "${odd[@]}"
memcheck 0 raw "$library" "$sm" "${starts[@]}" "${ends[@]}" "${odd[@]}"
memcheck 0 utf8-cut --utf8 --country-size 4 --location-size 1 "$library" "$sm" "${starts[@]}"
memcheck 0 no-room --utf8 --country-size 0 --location-size -5 "$library" "$sm" "${starts[@]}"
memcheck 0 info --info "$library" "$sm"
# The admin's console: the status, answers in both address forms, a text
# read loosely, one that is no address, and the host's menu.
memcheck 0 console --console "$library" "$sm" "sm kvo" "sm kvo ${starts[0]}" "sm kvo ${ends[1]}:27015" \
    "sm kvo 999.1.1.1" "sm kvo abc def" "sm"
memcheck 1 refused-load "$library" "$work/no-sourcemod" 1.2.3.4
# A file made at its full size, its header written and zeros after it: it
# loads, is refused as not written yet, and answers empty texts.
unwritten="$work/unwritten"
mkdir -p "$unwritten/configs/kvo_ipdata"
db="$sm/configs/kvo_ipdata/qqwry.dat"
{ head -c 8 "$db"; head -c "$(($(stat -c %s "$db") - 8))" /dev/zero; } >"$unwritten/configs/kvo_ipdata/qqwry.dat"
memcheck 0 unwritten --console "$library" "$unwritten" "sm kvo" "sm kvo ${starts[1]}"
# The SourceMod 1.13 library, the same code over the other script context,
# in a host that plays 1.13.
library_1_13=$(sed -n 's/^set(KVO_RELEASE_LIBRARY_1.13 "\(.*\)")$/\1/p' "$release_binaries")
[ -f "$library_1_13" ] || { echo "memcheck: $build has no SourceMod 1.13 library: build the linux$bits preset first" >&2; exit 1; }
memcheck 0 utf8-1.13 --sourcemod 1.13 --utf8 "$library_1_13" "$sm" "${starts[@]}" "${ends[@]}" "${odd[@]}"
memcheck 0 cut-1.13 --sourcemod 1.13 --utf8 --country-size 4 --location-size 1 "$library_1_13" "$sm" "${starts[@]}"
memcheck 0 console-1.13 --sourcemod 1.13 --console "$library_1_13" "$sm" "sm kvo" "sm kvo ${starts[0]}" "sm"

# The runs above must have looked something up: the UTF-8 lookup of each
# record's first address gives the sample's own two texts.
expected=$(cut -f3,4 data/sample.tsv)
actual=$(head -n "${#starts[@]}" "$work/utf8.out")
if [ "$actual" != "$expected" ] || ! cmp -s "$work/utf8.out" "$work/utf8-1.13.out"; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    echo "memcheck: the lookups under valgrind did not give the sample's texts" >&2
    exit 1
fi
# And the console's must have answered from the file.
if ! grep -q '^  answers:   from the file$' "$work/console.out" || ! grep -q "^${starts[0]}: in " "$work/console.out"; then
    cat "$work/console.out" >&2
    echo "memcheck: the console under valgrind did not show the database's state and an answer" >&2
    exit 1
fi
echo "memcheck: $runs runs, no errors, nothing definitely lost"
