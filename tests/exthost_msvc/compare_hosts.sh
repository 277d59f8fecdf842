#!/usr/bin/env bash
# Holds a host built from the freestanding source to exthost_reference, the
# command over the C++ standard library: it must give that program's
# answers byte for byte and stop where it stops.
#
#   compare_hosts.sh lookups [--same-name] REFERENCE OTHER LIBRARY IPDB GEN_DB_TSV SAMPLE_TSV
#       the extension's lookups on the sample database and on a generated
#       one of 120,000 records: raw, UTF-8 and short buffers, rejected
#       texts, input line ends, refused loads and bad arguments
#   compare_hosts.sh probe [--same-name] REFERENCE OTHER PROBE_LIBRARY SLOT_TABLE
#       every host call a probe extension makes (paths, interfaces, logs,
#       the script context, a script error, refusals, a native writing past
#       a buffer), and every method an extension must not call, which must
#       stop OTHER by name
#
# OTHER is exthost_msvc, the host under Microsoft's ABI built natively, which
# names itself in its messages and reports what the reference passes over
# (a write past a buffer, failing standard streams); or, with --same-name,
# exthost, the shipped host, which must match the reference in every byte,
# its usage, --version and silences included.
set -euo pipefail

mode=$1
shift
same_name=0
if [ "${1:-}" = --same-name ]; then
    same_name=1
    shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# Runs both hosts with the same arguments and standard input (file $1) and
# requires the same exit status, the same standard output and the same
# standard error; for exthost_msvc, with each host's name taken out of its
# own messages and the usage cut to the complaint. Standard output goes to
# $stdout_to when that is set (e.g. /dev/full). Leaves the outputs in
# $work/{exthost,msvc}.{out,err,status}.
both() {  # LABEL INPUT ARGS...
    local label=$1 input=$2
    shift 2
    local status=0 out_ref="$work/exthost.out" out_other="$work/msvc.out"
    if [ -n "${stdout_to:-}" ]; then
        out_ref=$stdout_to out_other=$stdout_to
        : >"$work/exthost.out"
        : >"$work/msvc.out"
    fi
    "$exthost" "$@" <"$input" >"$out_ref" 2>"$work/exthost.err" || status=$?
    echo "$status" >"$work/exthost.status"
    status=0
    "$msvc" "$@" <"$input" >"$out_other" 2>"$work/msvc.err" || status=$?
    echo "$status" >"$work/msvc.status"
    if [ "$same_name" = 0 ]; then
        sed -i 's/^exthost: //' "$work/exthost.err"
        sed -i 's/^exthost_msvc: //' "$work/msvc.err"
        if [ "$(cat "$work/msvc.status")" = 2 ]; then
            # Bad arguments: the same complaint; each host then prints its own usage.
            grep -q '^usage: exthost_msvc ' "$work/msvc.err" || fail "$label: exthost_msvc printed no usage"
            sed -i '1!d' "$work/exthost.err" "$work/msvc.err"
        fi
    fi
    if ! cmp -s "$work/exthost.status" "$work/msvc.status"; then
        fail "$label: exit status $(cat "$work/exthost.status") from the reference, $(cat "$work/msvc.status") from $other_name"
        sed "s/^/  $other_name: /" "$work/msvc.err" | head -5
    elif ! cmp -s "$work/exthost.out" "$work/msvc.out"; then
        fail "$label: standard output differs (reference / $other_name):"
        diff "$work/exthost.out" "$work/msvc.out" | head -10 | cat -v
    elif ! cmp -s "$work/exthost.err" "$work/msvc.err"; then
        fail "$label: standard error differs (reference / $other_name):"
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
    both "-h and options after --" "$none" --utf8 -- "$library" "$work/sample" -h --info 192.0.2.130 &&
        expect_status "after --" 0 && [ "$(wc -l <"$work/msvc.out")" -eq 3 ] ||
        fail "after --: $(wc -l <"$work/msvc.out") answers for 3 addresses"

    # The program's own texts, and failing standard streams: exthost passes
    # over them in silence (an unreadable input ends it, an output that
    # fails gives status 1 after lookups and 0 after its help); exthost_msvc
    # names itself and reports them.
    mkdir -p "$work/a-directory"
    if [ "$same_name" = 1 ]; then
        both "--version" "$none" --version && expect_line "--version" "$work/msvc.out" "$(cat "$work/exthost.out")"
        both "--help" "$none" --help && expect_line "--help" "$work/msvc.out" "  --version           print the version"
        both "-h" "$none" -h && expect_status "-h" 0
        both "-h after the arguments" "$none" "$library" "$work/sample" -h && expect_status "-h" 0
        stdout_to=/dev/full both "--help into a full disk" "$none" --help && expect_status "--help" 0
        stdout_to=/dev/full both "--version into a full disk" "$none" --version && expect_status "--version" 0
        stdout_to=/dev/full both "lookups into a full disk" "$work/sample.addr" "$library" "$work/sample" &&
            expect_status "lookups" 1
        stdout_to=/dev/full both "--info into a full disk" "$none" --info "$library" "$work/sample" &&
            expect_status "--info" 1
        both "an unreadable input (a directory)" "$work/a-directory" "$library" "$work/sample" &&
            expect_status "unreadable input" 0
    else
        local status=0
        "$msvc" "$library" "$work/sample" <"$work/sample.addr" >/dev/full 2>"$work/msvc.err" || status=$?
        [ "$status" = 1 ] || fail "exthost_msvc into a full disk: status $status, expected 1"
        expect_line "full disk" "$work/msvc.err" "exthost_msvc: cannot write standard output"
        status=0
        "$msvc" "$library" "$work/sample" <"$work/a-directory" >/dev/null 2>"$work/msvc.err" || status=$?
        [ "$status" = 1 ] || fail "exthost_msvc on an unreadable input: status $status, expected 1"
        expect_line "unreadable input" "$work/msvc.err" "exthost_msvc: cannot read standard input"
    fi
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
        expect_line probe "$err" "$message_prefix""dozorir_kvo raised a script error: probe: asked to throw with text and 42"
        expect_line probe "$err" "probe: unloaded"
        expect_line probe "$out" "ip=192.0.2.1|LocalToString bad=5,5 kept=yes good=0|StringToLocal bytes0=0 bad=5|count=6	location of "
    fi
    both "probe: a native with short buffers" "$none" --country-size 9 --location-size 1 "$library" "$sm" 10.0.0.1 &&
        expect_line "short buffers" "$work/msvc.out" "ip=10.0.	"
    KVO_PROBE="version 9" both "probe: interface version 9 refused" "$none" "$library" "$sm" 1.2.3.4 &&
        expect_status "version 9" 1 && expect_line "version 9" "$work/msvc.err" "Extension version is too new to load (9, max is 8)"
    # A native that writes one byte past the country buffer: the reference
    # passes over it; exthost_msvc reports it by the address and fails.
    if [ "$same_name" = 1 ]; then
        KVO_PROBE=overrun both "probe: a native writing past a buffer" "$none" --country-size 20 \
            "$library" "$sm" 192.0.2.1 10.0.0.1 && expect_status overrun 0
    else
        local status=0
        KVO_PROBE=overrun "$exthost" --country-size 20 "$library" "$sm" 192.0.2.1 >/dev/null 2>"$work/exthost.err" ||
            status=$?
        [ "$status" = 0 ] || fail "overrun: the reference's status $status, expected 0"
        status=0
        KVO_PROBE=overrun "$msvc" --country-size 20 "$library" "$sm" 192.0.2.1 >/dev/null 2>"$work/msvc.err" ||
            status=$?
        [ "$status" = 1 ] || fail "overrun: exthost_msvc's status $status, expected 1"
        expect_line overrun "$work/msvc.err" \
            "exthost_msvc: dozorir_kvo wrote outside the script's buffers for the address '192.0.2.1'"
    fi
    # An extension that gives no name: the reference's output stream fails
    # there and takes nothing more; exthost_msvc shows "(null)".
    if [ "$same_name" = 1 ]; then
        KVO_PROBE=no-name both "probe: --info of an extension with no name" "$none" --info "$library" "$sm" &&
            expect_status no-name 1 && expect_line no-name "$work/msvc.out" "interface_version: 8"
    else
        KVO_PROBE=no-name "$msvc" --info "$library" "$sm" >"$work/msvc.out" 2>/dev/null ||
            fail "exthost_msvc --info of an extension with no name failed"
        expect_line no-name "$work/msvc.out" "name: (null)"
    fi
    KVO_PROBE=refuse both "probe: a refused load" "$none" "$library" "$sm" 1.2.3.4 &&
        expect_status refuse 1 && expect_line refuse "$work/msvc.err" "probe refuses to load (late=0)" &&
        { ! grep -q unloaded "$work/msvc.err" || fail "a refused load was unloaded"; }

    # Every method an extension must not call stops the other host by its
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
# The start of the hosts' own messages as compared.
if [ "$same_name" = 1 ]; then
    other_name=exthost message_prefix="exthost: "
else
    other_name=exthost_msvc message_prefix=""
fi
case "$mode" in
lookups) lookups "$@" ;;
probe) probe "$@" ;;
*) echo "usage: compare_hosts.sh lookups|probe [--same-name] REFERENCE OTHER ..." >&2; exit 2 ;;
esac
