#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzzers and the
# Windows cross-build need. Safe to run again: it only installs what is missing.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    need_i386=1
fi

packages=(
    cmake g++ make
    g++-multilib            # 32-bit Linux builds (-m32)
    g++-mingw-w64-i686      # 32-bit Windows cross-builds
    wine wine32:i386        # runs the Windows build's tests
    clang-14 libclang-rt-14-dev   # libFuzzer and sanitizer runtimes; the Microsoft-ABI host
    lld-14                  # links the Microsoft-ABI host (lld-link)
    libbenchmark-dev googletest valgrind file binutils-mingw-w64-i686
    libc6-dbg:i386          # valgrind needs the 32-bit C library's symbols
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "setup: all packages present" >&2
fi
