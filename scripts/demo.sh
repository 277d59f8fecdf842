#!/usr/bin/env bash
# The demo: installs what the build needs (CMake and the 32-bit compiler),
# builds the 32-bit Linux extension and its tools (preset demo, into
# build/demo), installs the extension into a server directory laid out as
# SourceMod's, builds the sample database there, and shows ipdb and the
# extension loaded through exthost, the stand-in host. Run from anywhere.
#
# The build's own output goes to build/demo/demo.log; the screen shows each
# step and its status, then what the tools print.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Absolute paths throughout, so that what it prints works from anywhere.
build=$root/build/demo
log=$build/demo.log
server=$build/server
sourcemod=$server/addons/sourcemod
library=$sourcemod/extensions/dozorir_kvo.ext.2.csgo.so
database=$sourcemod/configs/kvo_ipdata/qqwry.dat

mkdir -p "$build"
: >"$log"

# One line on screen per step, its status in a column of its own, the
# whole within 80 columns: the labels are fixed texts shorter than the
# column (tests/scripts/demo_steps_fit.sh holds them to it), and the paths
# a step works on are shown in the sections below. The step's output goes
# to the log, whose end is shown when the step fails.
status_column=58
step() {
    local label=$1
    shift
    printf '%-*s' "$status_column" "$label" >&2
    printf '\n=== %s\n' "$label" >>"$log"
    if "$@" >>"$log" 2>&1; then
        echo "ok" >&2
    else
        echo "FAILED" >&2
        echo "--- the end of $log:" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
}
section() { printf '\n=== %s\n' "$*"; }

echo "build output: $log" >&2
step "packages (scripts/setup.sh demo)" bash scripts/setup.sh demo
# Some kernels run no 32-bit program; there the programs run through qemu's
# user-mode emulator, which scripts/i386.sh installs and registers. This
# comes before the build, which runs a 32-bit program of its own (the
# generator of ipdb's GBK tables).
source scripts/i386.sh
step "32-bit x86 programs: the machine's own or emulated" kvo_i386_setup
step "configure (preset demo, 32-bit, no tests)" cmake --preset demo
step "build dozorir_kvo, ipdb, exthost" \
    cmake --build --preset demo -j "$(nproc 2>/dev/null || echo 2)" --target dozorir_kvo ipdb exthost
step "install the extension into the server directory" \
    cmake --install "$build" --prefix "$server" --component extension

step "32-bit programs run here ($KVO_I386)" "$build/ipdb" --version
ipdb() { "$build/ipdb" "$@"; }
exthost() { "$build/exthost" "$@"; }

step "sample database from data/sample.tsv" ipdb build --utf8 data/sample.tsv "$database"

section "versions"
ipdb --version
exthost --version

section "the server directory $server"
find "$server" -type f | sort

section "ipdb info $database"
ipdb info "$database"

# 192.0.2.130 is the record whose country holds 栃, a character outside
# GB2312 that the database stores in GBK.
section "ipdb lookup: country and location, UTF-8"
ipdb lookup "$database" 192.0.2.130 192.168.0.1 203.0.113.200

section "ipdb export of the records from 192.0.2.0 up to 192.168.1.0 (GBK, shown in UTF-8)"
export_file=$build/export.tsv
ipdb export "$database" "$export_file" 192.0.2.0 192.168.1.0
iconv -f GBK -t UTF-8 "$export_file"

section "exthost --info: what the extension answers the host"
exthost --info "$library" "$sourcemod"

section "dozorir_kvo through exthost, UTF-8: address, country, location"
addresses=(192.0.2.130 192.0.2.200 192.168.0.1 100.64.1.1 203.0.113.200 255.255.255.255 not-an-address)
exthost --utf8 "$library" "$sourcemod" "${addresses[@]}" |
    paste <(printf '%s\n' "${addresses[@]}") -

section "a 10-byte country buffer keeps whole characters only"
exthost --utf8 --country-size 10 "$library" "$sourcemod" 192.0.2.130

section "a server without the database refuses the load"
exthost --info "$library" "$build/no-server" || echo "(exit status $?)"

section "kept for you"
echo "sample database: $database"
echo "try:             $build/ipdb lookup $database 192.0.2.130"
