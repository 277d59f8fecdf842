#!/usr/bin/env bash
# Makes the release archives from a fresh clone or any later state: for each
# platform, builds its 64-bit and 32-bit presets (the deliverables and the
# tools; no tests), then has CPack pack both into the platform's archive and
# its -debug archive, written to build/release/.
#
#   scripts/release.sh [linux] [windows] [-DNAME=VALUE...]
#
# Both platforms when none is named. Each -D setting goes to the configure
# of every preset, so that both libraries of an archive carry it: the
# maker's texts, e.g. -DKVO_MAKER_CONTACT=admin@example.net.
#
# Installs the packages the builds need (scripts/setup.sh). A machine whose
# kernel runs no 32-bit program builds them all the same: the build runs a
# 32-bit program of its own there through qemu (scripts/i386.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: release.sh [linux] [windows] [-DNAME=VALUE...]" >&2; exit 2; }
platforms=()
settings=()
for arg in "$@"; do
    case "$arg" in
    linux | windows) platforms+=("$arg") ;;
    -D?*=*) settings+=("$arg") ;;
    -h | --help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    *) usage ;;
    esac
done
[ "${#platforms[@]}" -gt 0 ] || platforms=(linux windows)

jobs=$(nproc 2>/dev/null || echo 2)
out=$PWD/build/release
mkdir -p "$out"
for platform in "${platforms[@]}"; do
    bash scripts/setup.sh "${platform}32" "${platform}64" >&2
    if [ "$platform" = linux ]; then
        source scripts/i386.sh
        kvo_i386_setup
    fi
    for bits in 64 32; do
        preset=$platform$bits
        echo "release: building $preset" >&2
        cmake --preset "$preset" ${settings[@]+"${settings[@]}"} >/dev/null
        cmake --build --preset "$preset" -j "$jobs" --target release_binaries >/dev/null
    done
    echo "release: packing ${platform}32 with ${platform}64's files" >&2
    cpack --preset "${platform}32" -B "$out" >/dev/null
done
rm -rf "$out/_CPack_Packages"
echo "release: the archives are in $out:" >&2
ls -1 "$out"
