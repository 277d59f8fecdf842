#!/usr/bin/env bash
# Installs the Debian packages that a command of this project needs, and only
# those. Safe to run again: it installs what is missing and nothing else.
#
#   scripts/setup.sh              everything: the test command's needs and the benchmarks'
#   scripts/setup.sh test         what scripts/test.sh needs (every stage)
#   scripts/setup.sh demo         what scripts/demo.sh needs: CMake and the 32-bit compiler
#   scripts/setup.sh linux32 ...  one or more of the parts below
#
# Parts: linux32 and linux64 (build and tests), windows32 and windows64
# (cross-build, wine), memcheck, fuzz, bench, emulator (qemu-user 10 from
# bookworm-backports, for a kernel that runs no 32-bit program).
#
# Another apt-get or dpkg at work (a second clone's set-up, the system's own
# updates) holds the package manager's locks: setup waits for them, up to
# KVO_APT_LOCK_WAIT seconds in all (1200 unless set), then stops and says
# which process holds them.
set -euo pipefail

usage() {  # exit status
    awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"
    exit "$1"
}

build=(cmake g++ make g++-multilib)      # 32-bit Linux builds (-m32)
part_packages() {
    case "$1" in
        demo) echo "${build[*]}" ;;
        # clang and python3 run the binary-interface checks.
        # strace makes the tools' reads fail in their tests.
        linux32) echo "${build[*]} googletest clang-14 python3 strace" ;;
        linux64) echo "cmake g++ make googletest clang-14 python3 strace" ;;
        # Both check the Windows build and memory against the linux32 build.
        # clang-14 and lld-14 build the host of Microsoft's C++ ABI.
        windows32) echo "$(part_packages linux32) g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 file clang-14 lld-14" ;;
        # 64-bit wine alone (/usr/lib/wine/wine64): it needs no 32-bit code.
        windows64) echo "$(part_packages linux64) g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 file clang-14 lld-14" ;;
        memcheck) echo "$(part_packages linux32) $(part_packages linux64) valgrind libc6-dbg libc6-dbg:i386" ;;  # libc6-dbg: symbols for valgrind
        fuzz) echo "cmake make clang-14 libclang-rt-14-dev" ;;  # libFuzzer and sanitizer runtimes
        bench) echo "cmake make g++ libbenchmark-dev" ;;
        emulator) echo "qemu-user" ;;  # from bookworm-backports: see emulator_source
        test) echo "$(part_packages linux32) $(part_packages linux64) $(part_packages windows32) $(part_packages windows64) $(part_packages memcheck) $(part_packages fuzz)" ;;
        all) echo "$(part_packages test) $(part_packages bench)" ;;
        *) return 1 ;;
    esac
}

# Debian 12's own qemu-user (7.2) cannot start wine and breaks 32-bit
# valgrind; 10.0 from bookworm-backports runs both. The suite is added for
# that one package: every other package of it is pinned away, so nothing
# else on the machine is upgraded from it.
emulator_sources=/etc/apt/sources.list.d/kvo-emulator.sources
emulator_pin=/etc/apt/preferences.d/kvo-emulator.pref
emulator_source() {
    [ -e "$emulator_sources" ] && [ -e "$emulator_pin" ] && return 0
    printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" "Suites: bookworm-backports" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        $SUDO tee "$emulator_sources" >/dev/null
    printf '%s\n' "Package: *" "Pin: release n=bookworm-backports" "Pin-Priority: -1" "" \
        "Package: qemu-user" "Pin: release n=bookworm-backports" "Pin-Priority: 500" |
        $SUDO tee "$emulator_pin" >/dev/null
}
emulator_current() {  # true when the installed qemu-i386 is 10 or newer
    local major
    major=$(qemu-i386 --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\).*/\1/p')
    [ -n "$major" ] && [ "$major" -ge 10 ]
}

[ "$#" -gt 0 ] || set -- all
packages=()
for part in "$@"; do
    case "$part" in
        -h | --help) usage 0 ;;
    esac
    list=$(part_packages "$part") || { echo "setup: unknown part '$part'" >&2; usage 2 >&2; }
    read -r -a words <<<"$list"
    packages+=("${words[@]}")
done

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    if [ "$p" = qemu-user ]; then
        emulator_current || missing+=("$p")
    elif ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "setup: all packages present for: $*" >&2
    exit 0
fi

# Only the wine and valgrind parts need 32-bit Debian packages. (dpkg
# takes no lock to add an architecture.)
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi

if printf '%s\n' "${missing[@]}" | grep -qx qemu-user; then
    emulator_source
fi

# apt_get ARGS...: apt-get, waiting for the package manager's locks while
# the wait's bound lasts. DPkg::Lock::Timeout makes apt-get wait for dpkg's
# own lock; apt 2.6's update takes the lock of its lists without it, and
# fails at once when that is held, so a refusal for any lock is tried again
# until the bound runs out.
apt_get() {
    local errors status left
    errors=$(mktemp)
    while :; do
        left=$((lock_deadline - SECONDS))
        [ "$left" -gt 0 ] || left=0
        status=0
        $SUDO apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q '^E: Could not get lock ' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ "$SECONDS" -ge "$lock_deadline" ]; then
            echo "setup: apt-get $1 waited ${lock_wait} s for the package manager, which another program still holds:" \
                "$(sed -n 's/^E: Could not get lock //p' "$errors" | head -n 1)" >&2
            echo "setup: let that apt-get or dpkg finish and run setup.sh again (or set KVO_APT_LOCK_WAIT to wait longer)" >&2
            rm -f "$errors"
            return 1
        fi
        if [ -z "${lock_said:-}" ]; then
            echo "setup: waiting for the package manager, held by another program:" \
                "$(sed -n 's/^E: Could not get lock //p' "$errors" | head -n 1)" >&2
            lock_said=yes
        fi
        sleep 2
    done
}
lock_wait=${KVO_APT_LOCK_WAIT:-1200}
case "$lock_wait" in
'' | *[!0-9]*) echo "setup: KVO_APT_LOCK_WAIT is '$lock_wait', not a count of seconds" >&2; exit 2 ;;
esac
lock_deadline=$((SECONDS + lock_wait))

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if printf '%s\n' "${missing[@]}" | grep -qx qemu-user && ! emulator_current; then
    echo "setup: qemu-user was installed, but qemu-i386 is not version 10 or newer: $(qemu-i386 --version 2>&1 | head -1)" >&2
    exit 1
fi
