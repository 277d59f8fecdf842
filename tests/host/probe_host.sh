#!/usr/bin/env bash
# exthost's handling of what an extension does to it, through a probe
# extension (probe_extension.cpp, its mode chosen by KVO_PROBE): every host
# call the probe makes (paths, interfaces, logs, the script context, a
# script error), refusals, a native writing past a buffer, an extension
# with no name, and every method an extension must not call, which must
# stop exthost by name with status 3.
#
#   probe_host.sh EXTHOST PROBE_LIBRARY SLOT_TABLE [LINE]
#
# LINE is the SourceMod line exthost plays and the probe was built for:
# 1.12 (the default) or 1.13.
set -euo pipefail

line=${4:-1.12}
exthost=("$1")
[ "$line" = 1.12 ] || exthost+=(--sourcemod "$line")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# Runs exthost with standard input from file $2 and the other arguments;
# leaves its output in $work/exthost.{out,err,status}.
run() {  # LABEL INPUT ARGS...
    local label=$1 input=$2
    shift 2
    local status=0
    "${exthost[@]}" "$@" <"$input" >"$work/exthost.out" 2>"$work/exthost.err" || status=$?
    echo "$status" >"$work/exthost.status"
    printf '%-58s %6d lines, status %s\n' "$label" "$(wc -l <"$work/exthost.out")" "$status"
}

expect_status() {  # LABEL STATUS
    [ "$(cat "$work/exthost.status")" = "$2" ] || {
        fail "$1: exit status $(cat "$work/exthost.status"), expected $2"
        head -5 "$work/exthost.err" | sed 's/^/  /'
    }
}

expect_line() {  # LABEL FILE LINE
    grep -qxF -- "$3" "$2" || { fail "$1: no line '$3' in $(basename "$2"):"; head -20 "$2" | sed 's/^/  /' | cat -v; }
}

probe() {
    local library=$1 slot_table=$2 none=/dev/null
    local sm="$work/sm"
    mkdir -p "$sm"
    local err="$work/exthost.err" out="$work/exthost.out"

    # The host calls of a load, the script context and a script error.
    unset KVO_PROBE
    run "every served host call" "$none" --utf8 --country-size 200 --location-size 13 "$library" "$sm" 192.0.2.1 throw
    expect_status probe 0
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
    # The text is cut to the host's path size (4095 bytes here) before the
    # directory is put in front.
    expect_line probe "$err" "[PROBE] BuildPath long: $((n + 1 + 4095)), terminated at $((n + 1 + 4095)), '$sm/$(printf 'x%.0s' $(seq $((300 - n - 1))))'"
    expect_line probe "$err" "[PROBE] BuildPath long file url: 4088, terminated at 4088, '$(printf 'x%.0s' $(seq 300))'"
    expect_line probe "$err" "[PROBE] BuildPath no room: 0, buffer untouched: yes"
    expect_line probe "$err" "a line without an extension: 100%"
    expect_line probe "$err" "exthost: dozorir_kvo raised a script error: probe: asked to throw with text and 42"
    expect_line probe "$err" "probe: unloaded"
    expect_line probe "$out" "ip=192.0.2.1|LocalToString bad=5,5 kept=yes good=0|StringToLocal bytes0=0 bad=5|count=6	location of "

    run "a native with short buffers" "$none" --country-size 9 --location-size 1 "$library" "$sm" 10.0.0.1
    expect_status "short buffers" 0
    expect_line "short buffers" "$out" "ip=10.0.	"
    # The interface versions the line refuses, in its words.
    local version refusal
    if [ "$line" = 1.13 ]; then
        refusals=("8:Extension version is too old to load (8, max is 9)"
            "10:Extension version is too new to load (10, max is 9)")
    else
        refusals=("9:Extension version is too new to load (9, max is 8)")
    fi
    for refusal in "${refusals[@]}"; do
        version=${refusal%%:*}
        KVO_PROBE="version $version" run "interface version $version refused" "$none" "$library" "$sm" 1.2.3.4
        expect_status "version $version" 1
        expect_line "version $version" "$err" "${refusal#*:}"
    done

    # A native that writes one byte past the country buffer: reported for
    # each address by the address, every answer still printed, and the
    # program fails.
    KVO_PROBE=overrun run "a native writing past a buffer" "$none" --country-size 20 "$library" "$sm" 192.0.2.1 10.0.0.1
    expect_status overrun 1
    expect_line overrun "$err" "exthost: dozorir_kvo wrote outside the script's buffers for the address '192.0.2.1'"
    expect_line overrun "$err" "exthost: dozorir_kvo wrote outside the script's buffers for the address '10.0.0.1'"
    [ "$(wc -l <"$out")" -eq 2 ] || fail "overrun: $(wc -l <"$out") answers for 2 addresses"
    KVO_PROBE=overrun run "the same native, from standard input" <(printf '192.0.2.1\n') --country-size 20 "$library" "$sm"
    expect_status "overrun from input" 1
    expect_line "overrun from input" "$err" "exthost: dozorir_kvo wrote outside the script's buffers for the address '192.0.2.1'"
    # The same native, not asked to miscount: nothing is reported, so the
    # report above comes from the write past the buffer alone.
    unset KVO_PROBE
    run "the probe's native within its buffers" "$none" --country-size 20 "$library" "$sm" 192.0.2.1
    expect_status "within buffers" 0
    ! grep -q "outside the script's buffers" "$err" || fail "within buffers: a write outside them was reported"

    # An extension that gives no name: shown as a server's printf shows it,
    # and every later line still printed.
    KVO_PROBE=no-name run "--info of an extension with no name" "$none" --info "$library" "$sm"
    expect_status no-name 0
    expect_line no-name "$out" "name: (null)"
    expect_line no-name "$out" "library: probe_library"

    KVO_PROBE=refuse run "a refused load" "$none" "$library" "$sm" 1.2.3.4
    expect_status refuse 1
    expect_line refuse "$err" "probe refuses to load (late=0)"
    ! grep -q unloaded "$err" || fail "a refused load was unloaded"

    # Failing standard streams are reported, not passed over.
    mkdir -p "$work/a-directory"
    local status=0
    "${exthost[@]}" "$library" "$sm" 192.0.2.1 >/dev/full 2>"$err" || status=$?
    [ "$status" = 1 ] || fail "lookups into a full disk: status $status, expected 1"
    expect_line "full disk" "$err" "exthost: cannot write standard output"
    status=0
    "${exthost[@]}" --version >/dev/full 2>"$err" || status=$?
    [ "$status" = 1 ] || fail "--version into a full disk: status $status, expected 1"
    expect_line "--version into a full disk" "$err" "exthost: cannot write standard output"
    status=0
    "${exthost[@]}" "$library" "$sm" <"$work/a-directory" >/dev/null 2>"$err" || status=$?
    [ "$status" = 1 ] || fail "an unreadable input: status $status, expected 1"
    expect_line "unreadable input" "$err" "exthost: cannot read standard input"
    echo "failing standard streams: reported, status 1"

    # Every method an extension must not call stops exthost by its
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
        # The script context of the line played; the other classes are
        # the same on both.
        case "$cls" in *::line*::*) [[ "$cls" == *"::line${line/./_}::"* ]] || continue ;; esac
        cls=${cls##*::}
        name="$cls::$method"
        [ "$itanium" != "-" ] || continue
        case "$cls" in ISourceMod | IShareSys | IExtension | IPluginContext) ;; *) continue ;; esac
        [[ "$served" == *" $name "* ]] && continue
        expected="unexpected call to $name"
        [ "$method" = "~[deleting]" ] && expected="unexpected call to IPluginContext::~IPluginContext"
        local status=0
        KVO_PROBE="$cls $itanium" "${exthost[@]}" "$library" "$sm" 1.2.3.4 >"$work/slot.out" 2>"$work/slot.err" || status=$?
        # The probe's own lines of the load come first.
        if [ "$status" -ne 3 ] || [ "$(tail -n 1 "$work/slot.err")" != "$expected" ]; then
            fail "$name (slot $itanium): status $status, '$(tail -n 1 "$work/slot.err" | head -c 200)' instead of '$expected'"
        fi
        checked=$((checked + 1))
    done <"$slot_table"
    # 22 of ISourceMod, 11 of IShareSys, 7 of IExtension, and 60 of 1.12's
    # IPluginContext or 40 of 1.13's.
    local expected_count=100
    [ "$line" = 1.12 ] || expected_count=80
    [ "$checked" -eq "$expected_count" ] ||
        fail "$checked methods checked, expected $expected_count: is $slot_table complete?"
    printf '%-58s %6d methods, each stopped by name\n' "unexpected calls" "$checked"
}

echo "exthost playing SourceMod $line"
probe "$2" "$3"
if [ "$failures" -ne 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
fi
echo "every check passed"
