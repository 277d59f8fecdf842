#!/usr/bin/env bash
# The 64-bit library of a SourceMod line answers as the 32-bit one: each
# loaded by the exthost of its own build, playing that line, on the sample
# database and on a generated one with the rare forms (empty and long texts,
# mode bytes, every kind of GBK character), raw, in UTF-8 and with short
# buffers, plus texts that are not addresses. The outputs must be byte for byte the same. Exits non-zero on
# any difference.
#
#   twins_answer_alike.sh BUILD32 BUILD64 LINE SAMPLE_TSV WORK
set -euo pipefail
[ "$#" -eq 5 ] || { echo "usage: twins_answer_alike.sh BUILD32 BUILD64 LINE SAMPLE_TSV WORK" >&2; exit 2; }
build32=$1 build64=$2 line=$3 sample=$4 work=$5
fail() { echo "twins_answer_alike: $*" >&2; exit 1; }

# The library each build ships for the line, as the build names it.
library_of() {
    [ -f "$1/release_binaries.cmake" ] || fail "$1 has no build: build its preset first"
    local library
    library=$(sed -n "s/^set(KVO_RELEASE_LIBRARY_${line//./\\.} \"\(.*\)\")\$/\1/p" "$1/release_binaries.cmake")
    [ -f "$library" ] || fail "$1 has no library for SourceMod line $line: '$library'"
    echo "$library"
}
lib32=$(library_of "$build32")
lib64=$(library_of "$build64")

rm -rf "$work"
mkdir -p "$work/sample/configs/kvo_ipdata" "$work/big/configs/kvo_ipdata"
"$build32/ipdb" build --utf8 "$sample" "$work/sample/configs/kvo_ipdata/qqwry.dat" >/dev/null
"$build32/gen_records" --varied 20000 20261217 "$work/big.tsv" "$work/big.addr"
"$build32/ipdb" build "$work/big.tsv" "$work/big/configs/kvo_ipdata/qqwry.dat" >/dev/null
{
    cut -f1,2 "$sample" | tr '\t' '\n'
    printf '%s\n' "" "abc" "1.2.3" "1.2.3.4.5" "256.1.1.1" "999.1.1.1" " 1.2.3.4" "4294967296" "$(printf '7%.0s' {1..300})"
} >"$work/sample.addr"

compared=0
compare() {  # DATABASE ADDRESSES [exthost options...]
    local name=$1 addresses=$2
    shift 2
    "$build32/exthost" --sourcemod "$line" "$@" "$lib32" "$work/$name" <"$addresses" >"$work/out32" 2>"$work/err32" ||
        { cat "$work/err32" >&2; fail "$name $*: the 32-bit exthost failed"; }
    "$build64/exthost" --sourcemod "$line" "$@" "$lib64" "$work/$name" <"$addresses" >"$work/out64" 2>"$work/err64" ||
        { cat "$work/err64" >&2; fail "$name $*: the 64-bit exthost failed"; }
    [ "$(wc -l <"$work/out32")" -eq "$(wc -l <"$addresses")" ] || fail "$name $*: not one answer per address"
    if ! cmp -s "$work/out32" "$work/out64"; then
        paste -d '\n' "$addresses" "$work/out32" "$work/out64" | paste - - - |
            awk -F'\t' '$2 != $4 || $3 != $5 {print "line " NR ": " $1 " | 32-bit: " $2 " " $3 " | 64-bit: " $4 " " $5; if (++n == 5) exit}' | cat -v >&2
        fail "$name $*: the 64-bit library answers otherwise than the 32-bit one"
    fi
    cmp -s "$work/err32" "$work/err64" || fail "$name $*: the two libraries log otherwise"
    printf '%-60s %6d lookups, identical\n' "$name $*" "$(wc -l <"$work/out32")"
    compared=$((compared + 1))
}
for db in sample big; do
    compare "$db" "$work/$db.addr"
    compare "$db" "$work/$db.addr" --utf8
    compare "$db" "$work/$db.addr" --utf8 --country-size 5 --location-size 8
    compare "$db" "$work/$db.addr" --country-size 3 --location-size 1
done
echo "$compared comparisons: the 64-bit library for SourceMod line $line answers byte for byte as the 32-bit one"
rm -rf "$work"
