#!/usr/bin/env bash
# A Windows stage of the test command, for one processor. Cross-builds the
# windows32 (or windows64) preset into build/windows32 (build/windows64),
# with it exthost.exe, built under Microsoft's C++ ABI as SourceMod's
# Windows server is, by the sub-build in exthost-msvc/; checks what the DLL
# and exthost.exe import and export, runs the unit and host tests under
# wine (once for each SourceMod line) and the release archive's check, and
# compares the lookups of exthost.exe with those of the Linux exthost of the
# same processor (build/linux32 or build/linux64) on the sample database and
# on a generated one, for the 1.10-1.12 DLL and the 1.13 one, each in a
# host of its line: the outputs must be byte for byte the same, and the
# same for both lines; and the imports of ipdb.exe with those of the Linux
# ipdb. Exits non-zero on any failure.
#
#   test_windows.sh [--bits 32|64]            everything (32 by default)
#   test_windows.sh [--bits 32|64] --images   only the build and the checks
#                                             of the built files (no wine)
#
# 32-bit: wine's 32-bit side runs in the machine's own 32-bit mode, or, on a
# machine without one, through the emulator that scripts/i386.sh registers.
# 64-bit: 64-bit wine (Debian's wine64, /usr/lib/wine/wine64), which runs
# natively on any x86-64 machine. If wine cannot start, the stage fails and
# says why.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { echo "usage: test_windows.sh [--bits 32|64] [--images]" >&2; exit 2; }
images_only=0
bits=32
while [ "$#" -gt 0 ]; do
    case "$1" in
    --images) images_only=1 ;;
    --bits)
        [ "$#" -ge 2 ] || usage
        bits=$2
        shift
        ;;
    *) usage ;;
    esac
    shift
done

# What differs between the two processors: the cross tools, what `file`
# calls each image, and the wine that runs it.
case "$bits" in
32)
    source scripts/i386.sh
    kvo_i386_setup
    triple=i686-w64-mingw32 arch_name="32-bit x86"
    dll_kind='^PE32 executable (DLL).*Intel 80386' exe_kind='^PE32 executable (console) Intel 80386'
    wine=wine wineserver=wineserver winearch=win32 where="32-bit x86 $KVO_I386"
    ;;
64)
    triple=x86_64-w64-mingw32 arch_name="x86-64"
    # Basic regular expressions: "+" and "(" stand for themselves.
    dll_kind='^PE32+ executable (DLL).*x86-64' exe_kind='^PE32+ executable (console) x86-64'
    wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64 winearch=win64 where="64-bit wine, native"
    ;;
*) usage ;;
esac
preset=windows$bits
objdump=$triple-objdump

jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
stage() { printf '\n=== %s: %s (%ds) ===\n' "$preset" "$*" "$((SECONDS - started))"; }
fail() { printf 'test_windows (%s): %s\n' "$preset" "$*" >&2; exit 1; }

tools=("$triple-g++" "$objdump" file clang-14 lld-link-14)
[ "$images_only" -eq 1 ] || tools+=("$wine" "$wineserver")
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup.sh"
done

stage "build"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
bin=build/$preset
# Each SourceMod line's DLL, under the one name both lines' servers load.
lines=(1.12 1.13)
declare -A line_dir=([1.12]="" [1.13]=/sourcemod-1.13)
dll=$bin/dozorir_kvo.ext.dll

stage "deliverables"
for line in "${lines[@]}"; do
    line_dll=$bin${line_dir[$line]}/dozorir_kvo.ext.dll
    file -b "$line_dll" | grep -q "$dll_kind" ||
        fail "$line_dll is not an $arch_name DLL: $(file -b "$line_dll")"
    dump=$("$objdump" -p "$line_dll")
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^\t\[/ {print $NF}')
    [ "$exports" = "GetSMExtAPI" ] || fail "$line_dll must export GetSMExtAPI alone; it exports: $(echo $exports)"
    imports=$(awk '/DLL Name:/ {print $NF}' <<<"$dump" | sort | tr '\n' ' ')
    [ "$imports" = "KERNEL32.dll msvcrt.dll " ] ||
        fail "$line_dll must import from KERNEL32.dll and msvcrt.dll only; it imports from: $imports"
    echo "$line_dll (SourceMod $line): $arch_name DLL, exports GetSMExtAPI, imports $imports"
done
# No program of the build may need a mingw runtime DLL either.
for exe in "$bin"/*.exe "$bin"/tests/*/*.exe; do
    [ -e "$exe" ] || continue
    runtime=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $NF}' | grep -iE '^lib|mingw|pthread' || true)
    [ -z "$runtime" ] || fail "$exe needs the runtime DLL(s) $runtime"
done
# The host: a console program of clang and lld-link under
# Microsoft's C++ ABI that needs nothing but the system's kernel32 and C
# runtime, as a server built with Microsoft's compiler and its runtime DLL
# would.
msvc_exe=$bin/exthost-msvc/exthost.exe
file -b "$msvc_exe" | grep -q "$exe_kind" ||
    fail "$msvc_exe is not an $arch_name console program: $(file -b "$msvc_exe")"
imports=$("$objdump" -p "$msvc_exe" | awk '/DLL Name:/ {print $NF}' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] ||
    fail "$msvc_exe must import from KERNEL32.dll and msvcrt.dll only; it imports from: $imports"
echo "$msvc_exe: $arch_name console program, imports $imports"

if [ "$images_only" -eq 1 ]; then
    stage "built files checked (no wine run)"
    exit 0
fi

# One wine prefix for the whole run, made here and removed on exit, so that
# no state of an earlier run or of the user's own prefix plays a part.
work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix"
export WINEARCH=$winearch
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and they cannot be fetched.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

stage "wine prefix ($where)"
mkdir -p "$WINEPREFIX"
# The prefix is made once and the server kept running until the end, so
# that each test program starts without booting wine again. A wine that
# cannot start gives up within minutes rather than retrying for the rest of
# the run.
"$wineserver" -p || fail "wineserver did not start for $WINEPREFIX"
status=0
timeout 600 "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 20 "$work/wineboot.log" >&2
    [ "$status" -ne 124 ] || fail "wine cannot start here: wineboot did not finish setting up $WINEPREFIX in 10 minutes"
    fail "wine cannot start here: wineboot ended with status $status while setting up $WINEPREFIX (its last lines are above)"
fi
"$wine" cmd /c exit 0 >/dev/null 2>&1 || fail "wine cannot run a program in $WINEPREFIX ($wine cmd /c exit 0 failed)"

stage "unit and host tests under wine"
# The server's random life runs its sequences for about a minute; wine on
# an emulated 32-bit processor is many times slower, and runs fewer.
if [ "$bits" = 32 ] && [ "${KVO_I386:-native}" != native ] && [ -z "${KVO_LIFE_SEQUENCES:-}" ]; then
    export KVO_LIFE_SEQUENCES=60
fi
# A wine process now and then dies on its own, at its start or at its exit
# after every check passed (seen: a test printing OK, then a segmentation
# fault in wine's teardown). Each failed test is run once more; one that
# passes then is named below, so that a test of ours that fails only at
# times is seen rather than hidden, and one that fails twice fails the stage.
ctest --preset "$preset" -j "$jobs" --repeat until-pass:2 | tee "$work/ctest.log"
if grep -qE '\*\*\*(Failed|Exception|Timeout)|\(Failed\)|Exit code' "$work/ctest.log"; then
    echo "windows$bits: passed only at the second try under wine (look for a fault of ours if the same test recurs):"
    grep -E '\*\*\*(Failed|Exception|Timeout)|Exit code' "$work/ctest.log" | sed 's/^/  /'
fi

stage "comparison with the Linux build"
lin=build/linux$bits
# The test command has built these already; on its own this stage brings
# them up to date (a no-op when they are).
cmake --preset "linux$bits" >/dev/null  # a tree configured before a new target came knows it then
cmake --build --preset "linux$bits" -j "$jobs" --target exthost ipdb dozorir_kvo dozorir_kvo_sm113 gen_records gen_ipip >/dev/null
# The Linux library of the same processor, as its build names it.
lin_library=$(sed -n 's/^set(KVO_RELEASE_LIBRARY "\(.*\)")$/\1/p' "$lin/release_binaries.cmake")
[ -f "$lin_library" ] || fail "$lin has no library to compare with (its release_binaries.cmake names '$lin_library')"
# Each line's Linux library, as its build names it.
lin_line_library() { sed -n "s/^set(KVO_RELEASE_LIBRARY_$1 \"\(.*\)\")\$/\1/p" "$lin/release_binaries.cmake"; }
[ -f "$(lin_line_library 1.13)" ] || fail "$lin has no SourceMod 1.13 library to compare with"

winpath() { "$wine" winepath -w "$1"; }
win_dll=$(winpath "$root/$dll")
win_line_dll() { winpath "$root/$bin${line_dir[$1]}/dozorir_kvo.ext.dll"; }

# Texts the extension rejects as addresses, for the end of every list.
rejected() {
    printf '%s\n' "" "abc" "1.2.3" "1.2.3.4.5" "256.1.1.1" "1..2.3" " 1.2.3.4" "1.2.3.4 " "-1.2.3.4" \
        "4294967296" "1.2.3.x" "999999999999.1.1.1" "$(printf '\326\320\271\372')" "$(printf '7%.0s' {1..300})"
}

# A SourceMod directory holding the database built from a TSV by the Linux
# ipdb; ipdb.exe must build the very same bytes from it.
make_db() {  # NAME TSV [--utf8]
    local name=$1 tsv=$2 flag=${3:-}
    local dir=$work/$name/configs/kvo_ipdata
    mkdir -p "$dir"
    "$lin/ipdb" build $flag "$tsv" "$dir/qqwry.dat" >/dev/null
    "$wine" "$bin/ipdb.exe" build $flag "$(winpath "$tsv")" "$(winpath "$work/$name-win.dat")" >/dev/null
    cmp -s "$dir/qqwry.dat" "$work/$name-win.dat" ||
        fail "ipdb.exe and ipdb build different databases from $tsv"
}

differences=0
# Each line's DLL in exthost.exe playing that line, against each line's
# Linux library in the Linux exthost: four outputs, one answer.
compare() {  # NAME ADDRESSES [exthost options...]
    local name=$1 addresses=$2
    shift 2
    local line label
    for line in "${lines[@]}"; do
        label="$name${*:+ $*} ($line)"
        "$lin/exthost" --sourcemod "$line" "$@" "$(lin_line_library "$line")" "$work/$name" <"$addresses" \
            >"$work/linux-$line.out" || fail "$label: the Linux exthost failed"
        "$wine" "$msvc_exe" --sourcemod "$line" "$@" "$(win_line_dll "$line")" "$(winpath "$work/$name")" \
            <"$addresses" >"$work/windows-$line.out" || fail "$label: exthost.exe failed"
        compare_outputs "$label" "$addresses" "$work/linux-$line.out" "$work/windows-$line.out"
    done
    cmp -s "$work/linux-1.12.out" "$work/linux-1.13.out" ||
        { differences=$((differences + 1)); echo "$name${*:+ $*}: the Linux libraries of the two lines answer differently"; }
    cmp -s "$work/windows-1.12.out" "$work/windows-1.13.out" ||
        { differences=$((differences + 1)); echo "$name${*:+ $*}: the DLLs of the two lines answer differently"; }
}
compare_outputs() {  # LABEL ADDRESSES LINUX_OUT WINDOWS_OUT
    local label=$1 addresses=$2 linux_out=$3 windows_out=$4
    local lines
    lines=$(wc -l <"$linux_out")
    [ "$lines" -eq "$(wc -l <"$addresses")" ] || fail "$label: the Linux exthost answered $lines of $(wc -l <"$addresses") lines"
    if cmp -s "$linux_out" "$windows_out"; then
        printf '%-52s %6d lookups, identical\n' "$label" "$lines"
    else
        differences=$((differences + 1))
        printf '%-40s DIFFERENT; first differing lines (address / Linux / Windows):\n' "$label"
        paste -d '\n' "$addresses" "$linux_out" "$windows_out" |
            paste - - - |
            awk -F'\t' 'BEGIN {OFS = "\t"} $2 != $4 || $3 != $5 {print "line " NR ": " $1; print "  linux:   " $2, $3; print "  windows: " $4, $5; if (++n == 5) exit}' |
            cat -v
    fi
}

# The sample: every first and last address, addresses around them, random ones.
make_db sample data/sample.tsv --utf8
{
    cut -f1,2 data/sample.tsv | tr '\t' '\n'
    awk 'BEGIN {srand(20240601); for (i = 0; i < 1000; i++) printf "%d.%d.%d.%d\n", int(rand() * 256), int(rand() * 256), int(rand() * 256), int(rand() * 256)}'
    rejected
} >"$work/sample.addr"

# The generated database: 120,000 records with GBK texts, GBK-only
# characters included.
"$lin/gen_records" --varied 120000 20240601 "$work/big.tsv" "$work/big.addr"
rejected >>"$work/big.addr"
make_db big "$work/big.tsv"

compare sample "$work/sample.addr"
compare sample "$work/sample.addr" --utf8
compare sample "$work/sample.addr" --utf8 --country-size 5 --location-size 8
compare big "$work/big.addr"
compare big "$work/big.addr" --utf8
[ "$differences" -eq 0 ] || fail "$differences comparison(s) differ"
# An IPIP.net file imported by both: the same bytes, and a text GBK lacks
# refused alike (OUT left as it was) or replaced alike.
"$lin/gen_ipip" 20240601 "$work/source.ipdb"
"$lin/gen_ipip" --unmappable 20240601 "$work/unmappable.ipdb"
import_both() {  # LABEL SOURCE [options...]
    local label=$1 source=$2
    shift 2
    "$lin/ipdb" import "$@" "$source" "$work/import-linux.dat" >/dev/null
    "$wine" "$bin/ipdb.exe" import "$@" "$(winpath "$source")" "$(winpath "$work/import-win.dat")" >/dev/null ||
        fail "ipdb.exe import $label failed"
    cmp -s "$work/import-linux.dat" "$work/import-win.dat" || fail "ipdb.exe and ipdb import different databases ($label)"
    echo "ipdb import $label: $(wc -c <"$work/import-win.dat") bytes, the same from ipdb.exe and ipdb"
}
import_both "of generated records" "$work/source.ipdb"
import_both "with --replace-unmappable" "$work/unmappable.ipdb" --replace-unmappable
status=0
"$wine" "$bin/ipdb.exe" import "$(winpath "$work/unmappable.ipdb")" "$(winpath "$work/import-win.dat")" \
    >/dev/null 2>"$work/import.err" || status=$?
[ "$status" -eq 1 ] && grep -q 'field city_name: character U+AC00 .* has no GBK form' "$work/import.err" ||
    fail "ipdb.exe import of a text GBK lacks: status $status, $(cat "$work/import.err")"
cmp -s "$work/import-linux.dat" "$work/import-win.dat" || fail "ipdb.exe import's refusal changed OUT"
echo "ipdb import refuses a text GBK lacks: $(cat "$work/import.err")"

# A refused load: exthost.exe shows the DLL's own text, a path with the
# server's backslashes, and exits 1.
mkdir -p "$work/nodb"
status=0
"$wine" "$msvc_exe" "$win_dll" "$(winpath "$work/nodb")" 1.2.3.4 >/dev/null 2>"$work/refused" || status=$?
[ "$status" -eq 1 ] || fail "exthost.exe: a load without a database ended with status $status, not 1"
grep -qF 'configs\kvo_ipdata\qqwry.dat"' "$work/refused" ||
    fail "exthost.exe: the refusal does not name the database with backslashes: $(cat "$work/refused")"
grep -qxF "not found \"$(winpath "$work/nodb")\\configs\\kvo_ipdata\\qqwry.dat\"" "$work/refused" ||
    fail "exthost.exe: the refusal is not the DLL's own text: $(cat "$work/refused")"
echo "a refused load: $(cat "$work/refused")"

# The other line's DLL: each host refuses it in its own line's words, before
# the extension's load runs.
for line in "${lines[@]}"; do
    other=1.13 refusal="Extension version is too new to load (9, max is 8)"
    [ "$line" = 1.12 ] || other=1.12 refusal="Extension version is too old to load (7, max is 9)"
    status=0
    "$wine" "$msvc_exe" --sourcemod "$line" "$(win_line_dll "$other")" "$(winpath "$work/sample")" 1.2.3.4 \
        >"$work/other.out" 2>"$work/other.err" || status=$?
    [ "$status" -eq 1 ] && [ "$(head -n 1 "$work/other.err")" = "$refusal" ] && [ ! -s "$work/other.out" ] ||
        fail "exthost.exe playing $line: the $other DLL gave status $status and '$(head -n 1 "$work/other.err")', not '$refusal'"
    echo "the $other DLL in a $line host: $refusal"
done

stage "where the deliverables differ by design"
# A UTF-8 form of 1024 bytes or more: the Windows build writes the empty
# text, the Linux build the whole characters that fit in 1023 bytes. The
# other text of the same lookup is written either way.
zhong() { printf '%.0s\326\320' $(seq "$1"); }       # 中 n times, GBK
zhong8() { printf '%.0s\344\270\255' $(seq "$1"); } # 中 n times, UTF-8
{
    printf '0.0.0.0\t0.255.255.255\t%s\t\261\261\276\251\n' "$(zhong 400)"
    printf '1.0.0.0\t1.255.255.255\t\326\320\271\372\t%s\n' "$(zhong 341)"
    printf '2.0.0.0\t2.255.255.255\t\326\320\271\372\t%s\n' "$(zhong 342)"
    printf '3.0.0.0\t255.255.255.255\t\303\300\271\372\t\n'
} >"$work/long.tsv"
make_db long "$work/long.tsv"
printf '%s\n' 0.0.0.1 1.0.0.1 2.0.0.1 3.0.0.1 >"$work/long.addr"
{
    printf '\t\345\214\227\344\272\254\n'
    printf '\344\270\255\345\233\275\t%s\n' "$(zhong8 341)"
    printf '\344\270\255\345\233\275\t\n'
    printf '\347\276\216\345\233\275\t\n'
} >"$work/long.windows.expected"
{
    printf '%s\t\345\214\227\344\272\254\n' "$(zhong8 341)"
    printf '\344\270\255\345\233\275\t%s\n' "$(zhong8 341)"
    printf '\344\270\255\345\233\275\t%s\n' "$(zhong8 341)"
    printf '\347\276\216\345\233\275\t\n'
} >"$work/long.linux.expected"
sizes=(--country-size 4096 --location-size 4096)
"$lin/exthost" --utf8 "${sizes[@]}" "$lin_library" "$work/long" <"$work/long.addr" >"$work/long.linux"
"$wine" "$msvc_exe" --utf8 "${sizes[@]}" "$win_dll" "$(winpath "$work/long")" <"$work/long.addr" >"$work/long.windows"
cmp "$work/long.linux.expected" "$work/long.linux" || fail "Linux: a long text's UTF-8 form is not cut to 1023 bytes"
cmp "$work/long.windows.expected" "$work/long.windows" ||
    fail "Windows: a text whose UTF-8 form reaches 1024 bytes is not written as the empty text"
compare long "$work/long.addr" "${sizes[@]}"
[ "$differences" -eq 0 ] || fail "the raw texts of long records differ"
echo "UTF-8 forms of 1024 bytes or more: empty on Windows, cut to 1023 bytes on Linux; raw texts identical"

stage "extension answers"
"$wine" "$msvc_exe" --info "$win_dll" "$(winpath "$work/sample")" >"$work/info.windows"
"$lin/exthost" --info "$lin_library" "$work/sample" >"$work/info.linux"
"$wine" "$msvc_exe" --sourcemod 1.13 --info "$(win_line_dll 1.13)" "$(winpath "$work/sample")" >"$work/info.windows-1.13"
cat "$work/info.windows"
for line in "interface_version: 7" "sourcemod: 1.10-1.12" "version: 1.1" "description: kvo_IP_Ext_Windows Version" \
    "tag: GETIP" "native: dozorir_kvo" "library: kvo_dozorir"; do
    grep -qxF "$line" "$work/info.windows" || fail "exthost.exe --info lacks the line '$line'"
done
# The 1.13 DLL answers the same but for the version it reports.
diff <(sed -e 's/^interface_version: 7$/interface_version: 9/' -e 's/^sourcemod: 1.10-1.12$/sourcemod: 1.13/' \
    "$work/info.windows") "$work/info.windows-1.13" || fail "the 1.13 DLL answers the host otherwise than the 1.10-1.12 one"
echo "the 1.13 DLL: interface_version: 9, sourcemod: 1.13, every other answer the same"
grep -q '^name: kvo_IP_Ext_Windows ' "$work/info.windows" || fail "exthost.exe --info: the name is not the Windows one"
# The maker's texts as the build was configured; with the defaults, the
# texts shipped so far.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$bin/CMakeCache.txt"; }
contact=$(cache KVO_MAKER_CONTACT) forum=$(cache KVO_MAKER_FORUM_HOST) domain=$(cache KVO_MAKER_DOMAIN)
maker_lines=("name: kvo_IP_Ext_Windows $forum" "author: $contact $domain" "url: https://$forum/")
if [ "$contact $forum $domain" = "kvo-maintainers@example.org forum.example.org example.org" ]; then
    maker_lines+=("name: kvo_IP_Ext_Windows forum.example.org" "author: kvo-maintainers@example.org example.org")
fi
for line in "${maker_lines[@]}"; do
    grep -qxF "$line" "$work/info.windows" || fail "exthost.exe --info lacks the line '$line'"
done
version=$(cache CMAKE_PROJECT_VERSION)
for tool in ipdb exthost; do
    program=$bin/$tool.exe
    [ "$tool" = ipdb ] || program=$msvc_exe
    shown=$("$wine" "$program" --version) || fail "$tool.exe --version failed"
    [ "$shown" = "$tool $version" ] || fail "$tool.exe --version printed '$shown', not '$tool $version'"
done
echo "maker texts as configured; ipdb.exe and exthost.exe --version: $version"
grep -qx 'interface_version: 8' "$work/info.linux" || fail "the Linux build does not report interface version 8"
# Apart from the version, the metadata texts and the build date, both
# deliverables answer the host alike.
same='^(url|tag|is_metamod_extension|query_running|native|library):'
diff <(grep -E "$same" "$work/info.linux") <(grep -E "$same" "$work/info.windows") ||
    fail "the Windows and Linux builds answer the host differently"

stage "passed"
