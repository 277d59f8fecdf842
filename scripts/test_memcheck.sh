#!/usr/bin/env bash
# Runs the 32-bit extension under valgrind memcheck, driven by the stand-in
# host exactly as a server drives it: load (and a refused load), lookups of
# every sample record and of rejected texts in both modes and with buffer
# sizes a script may pass, then unload and library unload. Any memory error
# or any byte definitely lost fails the script.
#
# Expects build/linux32 to be built (the test command builds it first). On
# a machine that runs 32-bit programs only through emulation, valgrind cannot
# run them: the same code is checked in a 64-bit build (preset linux64),
# built here.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/i386.sh
kvo_i386_setup

build=build/linux32
if [ "$KVO_I386" = emulated ]; then
    echo "memcheck: 32-bit programs run emulated here, out of valgrind's reach; checking the 64-bit build" >&2
    build=build/linux64
    cmake --preset linux64 >/dev/null
    cmake --build --preset linux64 -j "$(nproc 2>/dev/null || echo 2)" --target dozorir_kvo exthost ipdb >/dev/null
fi
exthost="$build/exthost"
ipdb="$build/ipdb"
library="$build/dozorir_kvo.ext.2.csgo.so"
for f in "$exthost" "$ipdb" "$library"; do
    if [ ! -f "$f" ]; then
        echo "memcheck: $f is missing: build the linux32 preset first" >&2
        exit 1
    fi
done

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

memcheck 0 utf8 --utf8 "$library" "$sm" "${starts[@]}" "${ends[@]}" "${odd[@]}"
memcheck 0 raw "$library" "$sm" "${starts[@]}" "${ends[@]}" "${odd[@]}"
memcheck 0 utf8-cut --utf8 --country-size 4 --location-size 1 "$library" "$sm" "${starts[@]}"
memcheck 0 no-room --utf8 --country-size 0 --location-size -5 "$library" "$sm" "${starts[@]}"
memcheck 0 info --info "$library" "$sm"
memcheck 1 refused-load "$library" "$work/no-sourcemod" 1.2.3.4

# The runs above must have looked something up: the UTF-8 lookup of each
# record's first address gives the sample's own two texts.
expected=$(cut -f3,4 data/sample.tsv)
actual=$(head -n "${#starts[@]}" "$work/utf8.out")
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    echo "memcheck: the lookups under valgrind did not give the sample's texts" >&2
    exit 1
fi
echo "memcheck: $runs runs, no errors, nothing definitely lost"
