#!/usr/bin/env bash
# Makes the release archives from a fresh clone or any later state: for each
# platform, builds its 64-bit and 32-bit presets (the deliverables of every
# SourceMod line and the tools; no tests), then has CPack pack both into one
# archive per SourceMod line, each with its -debug archive, written to
# build/release/: dozorir_kvo-VERSION-sourcemod-1.10-1.12-linux.tar.gz,
# dozorir_kvo-VERSION-sourcemod-1.13-linux.tar.gz, and the same in -windows.zip.
#
#   scripts/release.sh [linux] [windows] [-DNAME=VALUE...]
#   scripts/release.sh --verify [linux] [windows] [-DNAME=VALUE...]
#
# Both platforms when none is named. Each -D setting goes to the configure
# of every preset, so that both libraries of an archive carry it: the
# maker's texts, e.g. -DKVO_MAKER_CONTACT=admin@example.net.
#
# One commit gives the same archives, byte for byte, wherever its clone
# lies and whenever it is built: the time they carry (the entries' times,
# the extension's date text, the Windows programs' header) is
# SOURCE_DATE_EPOCH, the commit's time unless the caller sets another. A
# tree that is no git clone (an unpacked source archive) has no commit to
# take it from: its archives carry the day they are made, unless
# SOURCE_DATE_EPOCH is set.
#
# --verify checks that: it clones the current commit twice into temporary
# folders whose paths differ in length, makes the archives in each, compares
# them and every file in them, names each file that differs, and exits 1 if
# any does (6 minutes for Linux, 12 for Windows on a busy 2-core machine).
#
# Installs the packages the builds need (scripts/setup.sh). A machine whose
# kernel runs no 32-bit program builds them all the same: the build runs a
# 32-bit program of its own there through qemu (scripts/i386.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: release.sh [--verify] [linux] [windows] [-DNAME=VALUE...]" >&2; exit 2; }
platforms=()
settings=()
verify=no
for arg in "$@"; do
    case "$arg" in
    linux | windows) platforms+=("$arg") ;;
    -D?*=*) settings+=("$arg") ;;
    --verify) verify=yes ;;
    -h | --help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    *) usage ;;
    esac
done
[ "${#platforms[@]}" -gt 0 ] || platforms=(linux windows)

# True when this folder is the top of a git clone (not a folder inside some
# other repository).
in_clone() {
    local top
    top=$(git rev-parse --show-toplevel 2>/dev/null) && [ "$top" -ef . ]
}

if [ "$verify" = yes ]; then
    in_clone || { echo "release: --verify builds a commit twice, and $PWD is not a git clone" >&2; exit 2; }
    commit=$(git rev-parse HEAD)
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "release: --verify builds commit $commit, without the changes in the work tree" >&2
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/kvo-verify.XXXXXX")
    # Two clones whose paths differ in length, so that a path that reaches
    # a binary changes its size, not only its bytes.
    runs=("$work/a" "$work/clone-of-another-path-length/b")
    started=$SECONDS
    for run in "${runs[@]}"; do
        git clone --quiet --no-checkout "$PWD" "$run"
        git -C "$run" -c advice.detachedHead=false checkout --quiet "$commit"
        echo "release: --verify: making the archives of $commit in $run" >&2
        if ! bash "$run/scripts/release.sh" "${platforms[@]}" ${settings[@]+"${settings[@]}"} \
            >"$run.log" 2>&1; then
            echo "release: --verify: the build in $run failed; its output is in $run.log:" >&2
            tail -n 20 "$run.log" >&2
            exit 1
        fi
    done
    a=${runs[0]}/build/release
    b=${runs[1]}/build/release
    different=0
    # Every archive of either run, then every file in an archive that differs.
    # Each clone takes SOURCE_DATE_EPOCH from its commit, unless the caller
    # set it for both.
    for name in $( (ls -1 "$a"; ls -1 "$b") | sort -u); do
        if [ ! -e "$a/$name" ] || [ ! -e "$b/$name" ]; then
            echo "verify: DIFFERS    $name: made by one build only" >&2
            different=1
        elif cmp -s "$a/$name" "$b/$name"; then
            echo "verify: identical  $name  sha256 $(sha256sum "$a/$name" | cut -d' ' -f1)"
        else
            echo "verify: DIFFERS    $name" >&2
            different=1
            ua=$work/unpacked/a/$name
            ub=$work/unpacked/b/$name
            mkdir -p "$ua" "$ub"
            (cd "$ua" && cmake -E tar xf "$a/$name") && (cd "$ub" && cmake -E tar xf "$b/$name")
            inner=0
            while read -r file; do
                if [ ! -e "$ua/$file" ] || [ ! -e "$ub/$file" ]; then
                    echo "verify:   DIFFERS  $name: $file is in one build's archive only" >&2
                    inner=1
                elif ! cmp -s "$ua/$file" "$ub/$file"; then
                    echo "verify:   DIFFERS  $name: $file" >&2
                    inner=1
                fi
            done < <( (cd "$ua" && find . -type f; cd "$ub" && find . -type f) | sed 's|^\./||' | sort -u)
            [ "$inner" = 1 ] || echo "verify:   every file in $name is the same: the archive's own entries (order, times, owners, modes) differ" >&2
        fi
    done
    echo "release: --verify took $((SECONDS - started)) s" >&2
    if [ "$different" = 1 ]; then
        echo "release: --verify: commit $commit does not give the same archives twice; both builds are kept in $work" >&2
        exit 1
    fi
    rm -rf "$work"
    echo "release: --verify: commit $commit gives the same archives twice" >&2
    exit 0
fi

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    case "$SOURCE_DATE_EPOCH" in
    *[!0-9]*) echo "release: SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', not a count of seconds since 1970" >&2; exit 2 ;;
    esac
    export SOURCE_DATE_EPOCH
    echo "release: the archives' time is SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, as given" >&2
elif in_clone; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    echo "release: the archives' time is commit $(git rev-parse --short HEAD)'s," \
        "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC') (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)" >&2
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "release: the work tree has changes that are not committed: these archives are not the commit's" >&2
    fi
else
    unset SOURCE_DATE_EPOCH
    echo "release: $PWD is not a git clone: the archives carry today's date and times; set" \
        "SOURCE_DATE_EPOCH (seconds since 1970) to make the same archives on every build" >&2
fi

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
    # One CPack configuration per SourceMod line, as the build lists them.
    while read -r config; do
        echo "release: packing ${platform}32 with ${platform}64's files: $(basename "$config" .cmake)" >&2
        cpack --config "$config" -B "$out" </dev/null >/dev/null
    done <"build/${platform}32/release_configs.txt"
done
rm -rf "$out/_CPack_Packages"
echo "release: the archives are in $out:" >&2
ls -1 "$out"
