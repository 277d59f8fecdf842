# Sourced by the test scripts: makes sure this machine can run the 32-bit
# x86 programs the linux32 preset builds, and tells how.
#
# Some virtual machines have no 32-bit compatibility mode: there a 32-bit
# program fails with "Exec format error". On such a machine the programs run
# through qemu's user-mode emulation, registered with the kernel's binfmt_misc
# so that the tests need not know. Wine cannot run on such a machine (its
# 32-bit side needs the real mode), nor can valgrind's 32-bit tool.
#
# kvo_i386_setup sets and exports KVO_I386: "native" or "emulated". It
# returns non-zero, with the reason on standard error, when neither works.

kvo_i386_setup() {
    if [ -n "${KVO_I386:-}" ]; then
        return 0
    fi
    local probe entry=/proc/sys/fs/binfmt_misc/qemu-i386
    probe=$(mktemp -d)
    printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
    if ! gcc -m32 "$probe/probe.c" -o "$probe/probe" 2>"$probe/err"; then
        echo "i386: cannot build a 32-bit program (install g++-multilib: scripts/setup.sh):" >&2
        cat "$probe/err" >&2
        rm -rf "$probe"
        return 1
    fi
    # An emulation registered earlier would hide a machine that runs the
    # programs itself: ask the machine first.
    if [ -e "$entry" ]; then
        echo 0 >"$entry"
    fi
    if "$probe/probe" 2>/dev/null; then
        KVO_I386=native
    else
        if ! command -v qemu-i386-static >/dev/null; then
            echo "i386: this machine cannot run 32-bit x86 programs; installing qemu to emulate them" >&2
            bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh" emulator
        fi
        if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
            mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        fi
        if [ -e "$entry" ]; then
            echo 1 >"$entry"
        else
            # ELF, 32-bit, little-endian, executable or shared object, i386.
            printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
                >/proc/sys/fs/binfmt_misc/register
        fi
        if ! "$probe/probe"; then
            echo "i386: this machine cannot run 32-bit x86 programs, not even through qemu-i386" >&2
            rm -rf "$probe"
            return 1
        fi
        KVO_I386=emulated
    fi
    rm -rf "$probe"
    export KVO_I386
}
