#!/usr/bin/env bash
# The demo: installs what the build needs, builds the 32-bit Linux extension
# and its tools, builds the sample database into a SourceMod directory laid
# out as on a server, and loads the extension through exthost, the stand-in
# host, to show what it answers. Run from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n=== %s ===\n' "$*"; }

stage "setup"
bash scripts/setup.sh

stage "build (preset linux32, into build/linux32)"
cmake --preset linux32 >/dev/null
cmake --build --preset linux32 -j "$(nproc 2>/dev/null || echo 2)" --target dozorir_kvo exthost ipdb

build=build/linux32
library=$build/dozorir_kvo.ext.2.csgo.so
sourcemod=$(mktemp -d "${TMPDIR:-/tmp}/kvo-demo.XXXXXX")
trap 'rm -rf "$sourcemod"' EXIT
database=$sourcemod/configs/kvo_ipdata/qqwry.dat

stage "sample database: $database"
mkdir -p "$(dirname "$database")"
"$build/ipdb" build --utf8 data/sample.tsv "$database"
"$build/ipdb" info "$database"

stage "exthost --info"
"$build/exthost" --info "$library" "$sourcemod"

# 192.0.2.130 is the record whose country holds 栃, a character outside
# GB2312 that the database stores in GBK.
stage "lookups in UTF-8: address, country, location"
addresses=(192.0.2.130 192.0.2.200 192.168.0.1 100.64.1.1 203.0.113.200 255.255.255.255 not-an-address)
"$build/exthost" --utf8 "$library" "$sourcemod" "${addresses[@]}" |
    paste <(printf '%s\n' "${addresses[@]}") -

stage "a 10-byte country buffer keeps whole characters only"
"$build/exthost" --utf8 --country-size 10 "$library" "$sourcemod" 192.0.2.130

stage "a server without the database refuses the load"
"$build/exthost" --info "$library" "$sourcemod/nowhere" || echo "(exit status $?)"
