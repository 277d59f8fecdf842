#!/usr/bin/env bash
# The release's Linux tools on a host that has the 32-bit C library and
# nothing else, as a game server's may be. Makes the release archive with
# CPack, lays out a root holding only the C library's files that the
# programs ask for (their interpreter and NEEDED entries, nothing of the C++
# runtime), unpacks the archive into it, and runs the archive's bin/ipdb
# info and lookups and bin/exthost --info and lookups there, chrooted, on a
# generated database of real shape. The extension's UTF-8 mode loads the C
# library's GBK converter module, so that goes in too, once the raw lookups
# have run without it and the extension has said at load that it is
# missing. Exits non-zero on any failure.
#
#   minimal_root.sh CPACK_CONFIG GEN_RECORDS BUILD_IPDB ARCHIVE_TOP WORK
set -euo pipefail
[ "$#" -eq 5 ] || { echo "usage: minimal_root.sh CPACK_CONFIG GEN_RECORDS BUILD_IPDB ARCHIVE_TOP WORK" >&2; exit 2; }
config=$1 gen_records=$2 build_ipdb=$3 top=$4 work=$5
fail() { echo "minimal_root: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/out" "$work/root"
cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
tar -xzf "$work/out/$top.tar.gz" -C "$work/root"
release=/$top

# The C library's files each shipped program names, resolved on this
# machine and copied to the same path in the root.
libraries=()
for program in "$work/root$release/bin/"* "$work/root$release/addons/sourcemod/extensions/"*.so; do
    interp=$(readelf -lW "$program" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
    [ -z "$interp" ] || libraries+=("$interp")
    for needed in $(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        case "$needed" in
        libc.so.6 | libdl.so.2 | ld-linux.so.2) libraries+=("/lib/i386-linux-gnu/$needed") ;;
        *) fail "$(basename "$program") needs $needed, which is not part of the C library" ;;
        esac
    done
done
for lib in $(printf '%s\n' "${libraries[@]}" | sort -u); do
    [ -e "$lib" ] || fail "this machine has no $lib to lay into the root (install libc6:i386)"
    mkdir -p "$work/root$(dirname "$lib")"
    cp -L "$lib" "$work/root$lib"
done
# The dynamic linker of an i386 program is /lib/ld-linux.so.2 by name.
if [ -e "$work/root/lib/i386-linux-gnu/ld-linux.so.2" ] && [ ! -e "$work/root/lib/ld-linux.so.2" ]; then
    ln -s i386-linux-gnu/ld-linux.so.2 "$work/root/lib/ld-linux.so.2"
fi
echo "the root holds: $(cd "$work/root" && find . -path "./$top" -prune -o -type f -print | sort | tr '\n' ' ')"

# A database of real shape, built by the build's own ipdb outside the root.
sm=$work/root/sm
mkdir -p "$sm/configs/kvo_ipdata"
"$gen_records" 100000 20240601 "$work/records.tsv" "$work/addresses.txt" >/dev/null
"$build_ipdb" build "$work/records.tsv" "$sm/configs/kvo_ipdata/qqwry.dat" >/dev/null
head -n 200 "$work/addresses.txt" >"$work/root/addresses.txt"

inroot() {
    if [ "$(id -u)" -eq 0 ]; then
        chroot "$work/root" "$@"
    else
        unshare --user --map-root-user chroot "$work/root" "$@"
    fi
}

info=$(inroot "$release/bin/ipdb" info /sm/configs/kvo_ipdata/qqwry.dat) || fail "bin/ipdb info failed in the root"
grep -qE '^records: +100000$' <<<"$info" || fail "bin/ipdb info did not count 100000 records: $info"
tail -n 1 <<<"$info" | grep -qE '^check: +ok$' || fail "bin/ipdb info did not end with 'check: ok': $info"
echo "bin/ipdb info in the root: $(tail -n 1 <<<"$info")"

library=$release/addons/sourcemod/extensions/dozorir_kvo.ext.2.csgo.so
hostinfo=$(inroot "$release/bin/exthost" --info "$library" /sm) || fail "bin/exthost --info failed in the root"
for line in "interface_version: 8" "native: dozorir_kvo" "library: kvo_dozorir"; do
    grep -qxF "$line" <<<"$hostinfo" || fail "bin/exthost --info lacks '$line': $hostinfo"
done
echo "bin/exthost --info in the root: $(grep -c . <<<"$hostinfo") lines"

# Lookups in the root answer as the build's ipdb does outside it: raw, with
# nothing of iconv in the root; then in UTF-8, by ipdb with its own tables
# and by the extension with the C library's GBK module laid in.
"$build_ipdb" lookup --raw "$sm/configs/kvo_ipdata/qqwry.dat" <"$work/root/addresses.txt" >"$work/outside.raw"
"$build_ipdb" lookup "$sm/configs/kvo_ipdata/qqwry.dat" <"$work/root/addresses.txt" >"$work/outside.utf8"
same() {  # WHAT EXPECTED ACTUAL
    cmp -s "$2" "$3" || {
        diff "$2" "$3" | head -5 >&2
        fail "$1 in the root differ from the build's ipdb lookup outside it"
    }
}
# The extension's UTF-8 lookups by bin/exthost in the root, into OUT, and
# its one load line for a C library that cannot convert GBK, counted on
# standard error: COUNT is 1 before the GBK module is laid in, 0 after.
# Either way the load logs nothing else.
no_gbk_line='[GETIP] the C library cannot convert GBK to UTF-8 (iconv_open: '
utf8_lookups() {  # OUT COUNT
    inroot "$release/bin/exthost" --utf8 "$library" /sm <"$work/root/addresses.txt" >"$1" 2>"$1.log" ||
        { cat "$1.log" >&2; fail "bin/exthost --utf8 lookups failed in the root"; }
    local lines said
    lines=$(wc -l <"$1.log")
    said=$(grep -cF "$no_gbk_line" "$1.log") || true
    [ "$lines" -eq "$2" ] && [ "$said" -eq "$2" ] || {
        cat "$1.log" >&2
        fail "bin/exthost --utf8 logged $lines lines, $said saying GBK cannot be converted; expected that line $2 times and nothing else"
    }
}
inroot "$release/bin/exthost" "$library" /sm <"$work/root/addresses.txt" >"$work/exthost.raw" ||
    fail "bin/exthost lookups failed in the root"
same "bin/exthost's raw lookups" "$work/outside.raw" "$work/exthost.raw"
# Without the module, the load says so once, and every UTF-8 answer is the
# empty pair the line promises.
utf8_lookups "$work/exthost.noconv" 1
grep -qvxF "$(printf '\t')" "$work/exthost.noconv" &&
    fail "bin/exthost --utf8 without the GBK module answered texts: $(grep -vxF "$(printf '\t')" "$work/exthost.noconv" | head -1)"
[ "$(wc -l <"$work/exthost.noconv")" -eq 200 ] || fail "bin/exthost --utf8 without the GBK module did not answer 200 lines"
echo "bin/exthost --utf8 without the GBK module: $(cat "$work/exthost.noconv.log")"
inroot "$release/bin/ipdb" lookup /sm/configs/kvo_ipdata/qqwry.dat <"$work/root/addresses.txt" >"$work/ipdb.utf8" ||
    fail "bin/ipdb lookup failed in the root"
same "bin/ipdb's UTF-8 lookups" "$work/outside.utf8" "$work/ipdb.utf8"
gconv=/usr/lib/i386-linux-gnu/gconv
mkdir -p "$work/root$gconv"
cp -r "$gconv/GBK.so" "$gconv/gconv-modules" "$gconv/gconv-modules.d" "$work/root$gconv/"
utf8_lookups "$work/exthost.utf8" 0
same "bin/exthost's UTF-8 lookups" "$work/outside.utf8" "$work/exthost.utf8"
echo "200 lookups in the root, raw and UTF-8, by bin/exthost and bin/ipdb: the same as outside it"
rm -rf "$work"
