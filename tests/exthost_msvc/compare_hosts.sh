#!/usr/bin/env bash
# Holds exthost_msvc, the host built under Microsoft's C++ ABI, to exthost:
# built natively from the same source as the Windows program, it must give
# exthost's answers byte for byte and stop where exthost stops.
#
#   compare_hosts.sh lookups EXTHOST EXTHOST_MSVC LIBRARY IPDB GEN_DB_TSV SAMPLE_TSV
#       the extension's lookups on the sample database and on a generated
#       one of 120,000 records: raw, UTF-8 and short buffers, rejected
#       texts, input line ends, refused loads and bad arguments
#   compare_hosts.sh probe EXTHOST EXTHOST_MSVC PROBE_LIBRARY SLOT_TABLE
#       every host call a probe extension makes (paths, interfaces, logs,
#       the script context, a script error, refusals), and every method an
#       extension must not call, which must stop exthost_msvc by name
set -euo pipefail

mode=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# Runs both hosts with the same arguments and standard input (file $1) and
# requires the same exit status, the same standard output and, with each
# host's name taken out of its own messages, the same standard error.
# Leaves the outputs in $work/{exthost,msvc}.{out,err,status}.
both() {  # LABEL INPUT ARGS...
    local label=$1 input=$2
    shift 2
    local status=0
    "$exthost" "$@" <"$input" >"$work/exthost.out" 2>"$work/exthost.err" || status=$?
    echo "$status" >"$work/exthost.status"
    status=0
    "$msvc" "$@" <"$input" >"$work/msvc.out" 2>"$work/msvc.err" || status=$?
    echo "$status" >"$work/msvc.status"
    sed -i 's/^exthost: //' "$work/exthost.err"
    sed -i 's/^exthost_msvc: //' "$work/msvc.err"
    if [ "$(cat "$work/msvc.status")" = 2 ]; then
        # Bad arguments: the same complaint; each host then prints its own usage.
        grep -q '^usage: exthost_msvc ' "$work/msvc.err" || fail "$label: exthost_msvc printed no usage"
        sed -i '1!d' "$work/exthost.err" "$work/msvc.err"
    fi
    if ! cmp -s "$work/exthost.status" "$work/msvc.status"; then
        fail "$label: exit status $(cat "$work/exthost.status") from exthost, $(cat "$work/msvc.status") from exthost_msvc"
        sed 's/^/  exthost_msvc: /' "$work/msvc.err" | head -5
    elif ! cmp -s "$work/exthost.out" "$work/msvc.out"; then
        fail "$label: standard output differs (exthost / exthost_msvc):"
        diff "$work/exthost.out" "$work/msvc.out" | head -10 | cat -v
    elif ! cmp -s "$work/exthost.err" "$work/msvc.err"; then
        fail "$label: standard error differs (exthost / exthost_msvc):"
        diff "$work/exthost.err" "$work/msvc.err" | head -10 | cat -v
    else
        printf '%-58s %6d lines, status %s, identical\n' "$label" "$(wc -l <"$work/msvc.out")" \
            "$(cat "$work/msvc.status")"
        return 0
    fi
    return 1
}

expect_status() {  # LABEL STATUS
    [ "$(cat "$work/msvc.status")" = "$2" ] || fail "$1: exit status $(cat "$work/msvc.status"), expected $2"
}

expect_line() {  # LABEL FILE LINE
    grep -qxF -- "$3" "$2" || { fail "$1: no line '$3' in $(basename "$2"):"; head -20 "$2" | sed 's/^/  /' | cat -v; }
}

finish() {
    if [ "$failures" -ne 0 ]; then
        printf '%d check(s) failed\n' "$failures"
        exit 1
    fi
    echo "every check passed"
}

lookups() {
    local library=$1 ipdb=$2 gen_records=$3 sample_tsv=$4
    local none=/dev/null

    # Texts the extension rejects as addresses, for the end of every list.
    rejected() {
        printf '%s\n' "" "abc" "1.2.3" "1.2.3.4.5" "256.1.1.1" "1..2.3" " 1.2.3.4" "1.2.3.4 " "-1.2.3.4" \
            "4294967296" "1.2.3.x" "999999999999.1.1.1" "$(printf '\326\320\271\372')" "$(printf '7%.0s' {1..300})"
    }
    make_db() {  # NAME TSV [--utf8]
        mkdir -p "$work/$1/configs/kvo_ipdata"
        "$ipdb" build ${3:-} "$2" "$work/$1/configs/kvo_ipdata/qqwry.dat" >/dev/null
    }

    # The sample: every first and last address, random ones, rejected texts.
    make_db sample "$sample_tsv" --utf8
    {
        cut -f1,2 "$sample_tsv" | tr '\t' '\n'
        awk 'BEGIN {srand(20240601); for (i = 0; i < 1000; i++) printf "%d.%d.%d.%d\n", int(rand() * 256), int(rand() * 256), int(rand() * 256), int(rand() * 256)}'
        rejected
    } >"$work/sample.addr"
    # The generated database: 120,000 records with GBK texts.
    "$gen_records" --varied 120000 20240601 "$work/big.tsv" "$work/big.addr"
    rejected >>"$work/big.addr"
    make_db big "$work/big.tsv"

    local name addresses
    for name in sample big; do
        addresses="$work/$name.addr"
        for options in "" "--utf8" "--utf8 --country-size 5 --location-size 8" "--country-size 5 --location-size 8"; do
            # shellcheck disable=SC2086
            if both "$name${options:+ $options}" "$addresses" $options "$library" "$work/$name"; then
                expect_status "$name" 0
                [ "$(wc -l <"$work/msvc.out")" -eq "$(wc -l <"$addresses")" ] ||
                    fail "$name $options: $(wc -l <"$work/msvc.out") answers for $(wc -l <"$addresses") addresses"
                # Texts were compared, not only empty answers.
                grep -qv '^	$' "$work/msvc.out" || fail "$name $options: every answer is empty"
            fi
        done
    done

    # Addresses on the command line, sizes of 0 and below, and input whose
    # lines end in CRLF, hold empty lines and end without a line feed.
    both "addresses as arguments, sizes 0 and -3" "$none" --utf8 --country-size 0 --location-size -3 \
        "$library" "$work/sample" 192.0.2.130 abc 127.0.0.1 && expect_status arguments 0
    printf '192.0.2.130\r\n\r\n\n127.0.0.1\r\n10.1.2.3' >"$work/crlf.addr"
    both "CRLF, empty and unterminated input lines" "$work/crlf.addr" --utf8 "$library" "$work/sample" &&
        [ "$(wc -l <"$work/msvc.out")" -eq 5 ] || fail "CRLF input: $(wc -l <"$work/msvc.out") answers for 5 lines"

    # Refused loads and bad arguments.
    mkdir -p "$work/empty"
    both "no database: the extension's refusal" "$none" "$library" "$work/empty" 1.2.3.4 &&
        expect_status "no database" 1 &&
        expect_line "no database" "$work/msvc.err" "not found \"$work/empty/configs/kvo_ipdata/qqwry.dat\""
    both "no library" "$none" "$work/missing.so" "$work/sample" 1.2.3.4 && expect_status "no library" 1
    both "--info" "$none" --info "$library" "$work/sample" && expect_line "--info" "$work/msvc.out" "native: dozorir_kvo"
    both "a size that is no number" "$none" --country-size 5x "$library" "$work/sample" && expect_status "size" 2
    both "a size out of range" "$none" --location-size 1048577 "$library" "$work/sample" && expect_status "range" 2
    both "an unknown option" "$none" --fast "$library" "$work/sample" && expect_status "option" 2
    both "--info with an address" "$none" --info "$library" "$work/sample" 1.2.3.4 && expect_status "--info" 2
    both "no SourceMod directory" "$none" "$library" && expect_status "arguments" 2
    finish
}

probe() {
    local library=$1 slot_table=$2 none=/dev/null
    local sm="$work/sm"
    mkdir -p "$sm"

    # The host calls of a load, the script context and a script error.
    unset KVO_PROBE
    if both "probe: every served host call" "$none" --utf8 --country-size 200 --location-size 13 \
        "$library" "$sm" 192.0.2.1 throw; then
        expect_status probe 0
        local err="$work/msvc.err" out="$work/msvc.out"
        expect_line probe "$err" "[PROBE] RequestInterface ISourceMod 14: yes, 15: no, IUnknownThing: no"
        expect_line probe "$err" "[PROBE] core: ISourceMod version 14, compatible with 14: yes, with 15: no"
        expect_line probe "$err" "[PROBE] SourceMod path: $sm; game path: $sm/../.."
        expect_line probe "$err" "[PROBE] during load: loaded no, GetAPI is this object: yes"
        expect_line probe "$err" "[PROBE] all loaded: loaded yes"
        local n=${#sm}
        expect_line probe "$err" "[PROBE] BuildPath plain: $((n + 29)), terminated at $((n + 29)), '$sm/configs/kvo_ipdata/qqwry.dat'"
        expect_line probe "$err" "[PROBE] BuildPath both separators: $((n + 12)), terminated at $((n + 12)), '$sm/a/b/c/d.txt'"
        expect_line probe "$err" "[PROBE] BuildPath file url: 17, terminated at 17, '/abs/dir/file.dat'"
        expect_line probe "$err" "[PROBE] BuildPath cut: 11, terminated at 11, '${sm:0:11}'"
        expect_line probe "$err" "[PROBE] BuildPath one byte: 0, terminated at 0, ''"
        # The text is cut to the host's path size (4095 bytes here) before
        # the directory is put in front.
        expect_line probe "$err" "[PROBE] BuildPath long: $((n + 1 + 4095)), terminated at $((n + 1 + 4095)), '$sm/$(printf 'x%.0s' $(seq $((300 - n - 1))))'"
        expect_line probe "$err" "[PROBE] BuildPath long file url: 4088, terminated at 4088, '$(printf 'x%.0s' $(seq 300))'"
        expect_line probe "$err" "[PROBE] BuildPath no room: 0, buffer untouched: yes"
        expect_line probe "$err" "a line without an extension: 100%"
        expect_line probe "$err" "dozorir_kvo raised a script error: probe: asked to throw with text and 42"
        expect_line probe "$err" "probe: unloaded"
        expect_line probe "$out" "ip=192.0.2.1|LocalToString bad=5,5 kept=yes good=0|StringToLocal bytes0=0 bad=5|count=6	location of "
    fi
    both "probe: a native with short buffers" "$none" --country-size 9 --location-size 1 "$library" "$sm" 10.0.0.1 &&
        expect_line "short buffers" "$work/msvc.out" "ip=10.0.	"
    KVO_PROBE="version 9" both "probe: interface version 9 refused" "$none" "$library" "$sm" 1.2.3.4 &&
        expect_status "version 9" 1 && expect_line "version 9" "$work/msvc.err" "Extension version is too new to load (9, max is 8)"
    KVO_PROBE=refuse both "probe: a refused load" "$none" "$library" "$sm" 1.2.3.4 &&
        expect_status refuse 1 && expect_line refuse "$work/msvc.err" "probe refuses to load (late=0)" &&
        { ! grep -q unloaded "$work/msvc.err" || fail "a refused load was unloaded"; }

    # Every method an extension must not call stops exthost_msvc by its
    # name, in the slot the server's layout gives it here.
    local served=" SMInterface::GetInterfaceVersion SMInterface::GetInterfaceName SMInterface::IsVersionCompatible
        ISourceMod::GetGamePath ISourceMod::GetSourceModPath ISourceMod::BuildPath ISourceMod::LogMessage
        ISourceMod::LogError IShareSys::RequestInterface IShareSys::AddNatives IShareSys::RegisterLibrary
        IExtension::IsLoaded IExtension::GetAPI IPluginContext::~[complete] IPluginContext::LocalToString
        IPluginContext::StringToLocal IPluginContext::ThrowNativeError"
    served=" $(echo $served) "
    local checked=0 cls method itanium microsoft name expected
    while read -r cls method itanium microsoft; do
        case "$cls" in '' | '#'*) continue ;; esac
        cls=${cls##*::}
        name="$cls::$method"
        [ "$itanium" != "-" ] || continue
        case "$cls" in ISourceMod | IShareSys | IExtension | IPluginContext) ;; *) continue ;; esac
        [[ "$served" == *" $name "* ]] && continue
        expected="unexpected call to $name"
        [ "$method" = "~[deleting]" ] && expected="unexpected call to IPluginContext::~IPluginContext"
        local status=0
        KVO_PROBE="$cls $itanium" "$msvc" "$library" "$sm" 1.2.3.4 >"$work/slot.out" 2>"$work/slot.err" || status=$?
        # The probe's own lines of the load come first.
        if [ "$status" -ne 3 ] || [ "$(tail -n 1 "$work/slot.err")" != "$expected" ]; then
            fail "$name (slot $itanium): status $status, '$(tail -n 1 "$work/slot.err" | head -c 200)' instead of '$expected'"
        fi
        checked=$((checked + 1))
    done <"$slot_table"
    # 22 of ISourceMod, 11 of IShareSys, 7 of IExtension, 60 of IPluginContext.
    [ "$checked" -eq 100 ] || fail "$checked methods checked, expected 100: is $slot_table complete?"
    printf '%-58s %6d methods, each stopped by name\n' "unexpected calls" "$checked"
    finish
}

exthost=$1 msvc=$2
shift 2
case "$mode" in
lookups) lookups "$@" ;;
probe) probe "$@" ;;
*) echo "usage: compare_hosts.sh lookups|probe EXTHOST EXTHOST_MSVC ..." >&2; exit 2 ;;
esac
