#!/usr/bin/env bash
# The release's Linux tools on a host that has one C library and nothing
# else, as a game server's may be: a root with the 32-bit C library alone,
# then one with the x86-64 C library alone (a 64-bit host without 32-bit
# libraries; its programs run there whether or not the kernel runs 32-bit
# code). Makes one SourceMod line's release archive with CPack (its
# configuration CPACK_CONFIG, its top folder ARCHIVE_TOP), and for each root
# lays out only the C library's files that the programs of that processor
# ask for (their interpreter and NEEDED entries, nothing of the C++
# runtime), unpacks the archive into it, and runs that processor's bin/ipdb
# (bin/ or bin/x64/) info and lookups and bin/exthost --info and lookups
# with its library there, chrooted, on a generated database of real shape.
# The host plays the line LINE, whose releases --info names LINE_TEXT: a
# host of one line refuses the other's library, so each library that loads
# is of the archive's line. The extension's UTF-8 mode loads the C
# library's GBK converter module, so that goes in too, once the raw lookups
# have run without it and the extension has said at load that it is
# missing. Exits non-zero on any failure.
#
#   minimal_root.sh CPACK_CONFIG GEN_RECORDS BUILD_IPDB ARCHIVE_TOP LINE LINE_TEXT WORK
set -euo pipefail
[ "$#" -eq 7 ] || { echo "usage: minimal_root.sh CPACK_CONFIG GEN_RECORDS BUILD_IPDB ARCHIVE_TOP LINE LINE_TEXT WORK" >&2; exit 2; }
config=$1 gen_records=$2 build_ipdb=$3 top=$4 line=$5 line_text=$6 work=$7
fail() { echo "minimal_root: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/out"
cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
release=/$top

# A database of real shape, built by the build's own ipdb outside the roots,
# and what the build's ipdb answers for it outside them.
"$gen_records" 100000 20240601 "$work/records.tsv" "$work/addresses.txt" >/dev/null
"$build_ipdb" build "$work/records.tsv" "$work/qqwry.dat" >/dev/null
head -n 200 "$work/addresses.txt" >"$work/lookups.txt"
"$build_ipdb" lookup --raw "$work/qqwry.dat" <"$work/lookups.txt" >"$work/outside.raw"
"$build_ipdb" lookup "$work/qqwry.dat" <"$work/lookups.txt" >"$work/outside.utf8"

same() {  # WHAT EXPECTED ACTUAL
    cmp -s "$2" "$3" || {
        diff "$2" "$3" | head -5 >&2
        fail "$1 in the root differ from the build's ipdb lookup outside it"
    }
}

# The extension's one load line for a C library that cannot convert GBK.
no_gbk_line='[GETIP] the C library cannot convert GBK to UTF-8 (iconv_open: '

# check_root NAME LIBDIR ARCH_DIR: NAME labels the root, LIBDIR is where
# this machine keeps that processor's C library (/lib/i386-linux-gnu), and
# ARCH_DIR is the archive's folder of that processor's files ("" or "/x64").
check_root() {
    local name=$1 libdir=$2 arch=$3
    local root=$work/$name
    local bin=$release/bin$arch
    local library
    mkdir -p "$root"
    tar -xzf "$work/out/$top.tar.gz" -C "$root"
    library=$(find "$root$release/addons/sourcemod/extensions$arch" -maxdepth 1 -name '*.so' | sed "s|^$root||")
    [ "$(wc -l <<<"$library")" -eq 1 ] && [ -n "$library" ] ||
        fail "$name: the archive holds not one library in extensions$arch: $library"
    echo "--- $name: $bin with $library"

    # The C library's files each program of this processor names, resolved
    # on this machine and copied to the same path in the root.
    local libraries=() program interp needed lib
    for program in "$root$bin/"* "$root$library"; do
        [ -f "$program" ] || continue
        interp=$(readelf -lW "$program" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
        [ -z "$interp" ] || libraries+=("$interp")
        for needed in $(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            case "$needed" in
            libc.so.6 | libdl.so.2 | ld-linux.so.2 | ld-linux-x86-64.so.2) libraries+=("$libdir/$needed") ;;
            *) fail "$name: $(basename "$program") needs $needed, which is not part of the C library" ;;
            esac
        done
    done
    for lib in $(printf '%s\n' "${libraries[@]}" | sort -u); do
        [ -e "$lib" ] || fail "$name: this machine has no $lib to lay into the root (install the C library of $libdir)"
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
    # The dynamic linker of an i386 program is /lib/ld-linux.so.2 by name.
    if [ -e "$root/lib/i386-linux-gnu/ld-linux.so.2" ] && [ ! -e "$root/lib/ld-linux.so.2" ]; then
        ln -s i386-linux-gnu/ld-linux.so.2 "$root/lib/ld-linux.so.2"
    fi
    echo "the root holds: $(cd "$root" && find . -path "./$top" -prune -o -type f -print | sort | tr '\n' ' ')"

    mkdir -p "$root/sm/configs/kvo_ipdata"
    cp "$work/qqwry.dat" "$root/sm/configs/kvo_ipdata/qqwry.dat"
    cp "$work/lookups.txt" "$root/addresses.txt"
    inroot() {
        if [ "$(id -u)" -eq 0 ]; then
            chroot "$root" "$@"
        else
            unshare --user --map-root-user chroot "$root" "$@"
        fi
    }

    local info hostinfo expected
    info=$(inroot "$bin/ipdb" info /sm/configs/kvo_ipdata/qqwry.dat) || fail "$name: $bin/ipdb info failed in the root"
    grep -qE '^records: +100000$' <<<"$info" || fail "$name: $bin/ipdb info did not count 100000 records: $info"
    tail -n 1 <<<"$info" | grep -qE '^check: +ok$' || fail "$name: $bin/ipdb info did not end with 'check: ok': $info"
    echo "$bin/ipdb info in the root: $(tail -n 1 <<<"$info")"

    hostinfo=$(inroot "$bin/exthost" --sourcemod "$line" --info "$library" /sm 2>"$work/$name.info.log") ||
        { cat "$work/$name.info.log" >&2; fail "$name: $bin/exthost --sourcemod $line --info failed in the root"; }
    for expected in "sourcemod: $line_text" "native: dozorir_kvo" "library: kvo_dozorir"; do
        grep -qxF "$expected" <<<"$hostinfo" || fail "$name: $bin/exthost --info lacks '$expected': $hostinfo"
    done
    echo "$bin/exthost --info in the root: $(grep -c . <<<"$hostinfo") lines"

    # The extension's UTF-8 lookups in the root, into OUT, and its one load
    # line for a C library that cannot convert GBK, counted on standard
    # error: COUNT is 1 before the GBK module is laid in, 0 after. Either
    # way the load logs nothing else.
    utf8_lookups() {  # OUT COUNT
        inroot "$bin/exthost" --sourcemod "$line" --utf8 "$library" /sm <"$root/addresses.txt" >"$1" 2>"$1.log" ||
            { cat "$1.log" >&2; fail "$name: $bin/exthost --utf8 lookups failed in the root"; }
        local lines said
        lines=$(wc -l <"$1.log")
        said=$(grep -cF "$no_gbk_line" "$1.log") || true
        [ "$lines" -eq "$2" ] && [ "$said" -eq "$2" ] || {
            cat "$1.log" >&2
            fail "$name: $bin/exthost --utf8 logged $lines lines, $said saying GBK cannot be converted; expected that line $2 times and nothing else"
        }
    }
    # Lookups in the root answer as the build's ipdb does outside it: raw,
    # with nothing of iconv in the root; then in UTF-8, by ipdb with its
    # own tables and by the extension with the C library's GBK module laid
    # in. Without the module, the load says so once, and every UTF-8 answer
    # is the empty pair the line promises.
    inroot "$bin/exthost" --sourcemod "$line" "$library" /sm <"$root/addresses.txt" >"$work/$name.exthost.raw" 2>/dev/null ||
        fail "$name: $bin/exthost lookups failed in the root"
    same "$name: $bin/exthost's raw lookups" "$work/outside.raw" "$work/$name.exthost.raw"
    utf8_lookups "$work/$name.exthost.noconv" 1
    grep -qvxF "$(printf '\t')" "$work/$name.exthost.noconv" &&
        fail "$name: $bin/exthost --utf8 without the GBK module answered texts: $(grep -vxF "$(printf '\t')" "$work/$name.exthost.noconv" | head -1)"
    [ "$(wc -l <"$work/$name.exthost.noconv")" -eq 200 ] ||
        fail "$name: $bin/exthost --utf8 without the GBK module did not answer 200 lines"
    echo "$bin/exthost --utf8 without the GBK module: $(cat "$work/$name.exthost.noconv.log")"
    inroot "$bin/ipdb" lookup /sm/configs/kvo_ipdata/qqwry.dat <"$root/addresses.txt" >"$work/$name.ipdb.utf8" ||
        fail "$name: $bin/ipdb lookup failed in the root"
    same "$name: $bin/ipdb's UTF-8 lookups" "$work/outside.utf8" "$work/$name.ipdb.utf8"
    local gconv=${libdir/#\/lib\//\/usr\/lib\/}/gconv
    mkdir -p "$root$gconv"
    cp -r "$gconv/GBK.so" "$gconv/gconv-modules" "$gconv/gconv-modules.d" "$root$gconv/"
    utf8_lookups "$work/$name.exthost.utf8" 0
    same "$name: $bin/exthost's UTF-8 lookups" "$work/outside.utf8" "$work/$name.exthost.utf8"
    echo "$name: 200 lookups in the root, raw and UTF-8, by $bin/exthost and $bin/ipdb: the same as outside it"
}

check_root root32 /lib/i386-linux-gnu ""
check_root root64 /lib/x86_64-linux-gnu /x64
rm -rf "$work"
