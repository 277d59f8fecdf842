# Sourced by the test scripts: makes sure this machine can run the 32-bit
# x86 programs the linux32 and windows32 presets build, and tells how.
#
# Some virtual machines have no 32-bit compatibility mode: there a 32-bit
# program fails with "Exec format error". On such a machine every 32-bit
# program (the linux32 tests, the demo, wine and valgrind's 32-bit tools)
# runs through qemu's user-mode emulator, registered with the kernel's
# binfmt_misc so that nothing else need know. It must be qemu 10 or newer:
# Debian 12's own 7.2 cannot start wine, and 32-bit valgrind dies under it.
#
# KVO_I386_EMULATE=1 takes the emulated way on any machine, to try on one
# with a 32-bit mode what a machine without it does.
#
# kvo_i386_setup sets and exports KVO_I386: "native" or "emulated". It
# returns non-zero, with the reason on standard error, when neither works.

kvo_i386_setup() {
    if [ -n "${KVO_I386:-}" ]; then
        return 0
    fi
    local probe binfmt=/proc/sys/fs/binfmt_misc
    local entry=$binfmt/qemu-i386 qemu=/usr/bin/qemu-i386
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
    if [ "${KVO_I386_EMULATE:-0}" != 1 ] && "$probe/probe" 2>/dev/null; then
        KVO_I386=native
    else
        if [ "${KVO_I386_EMULATE:-0}" = 1 ]; then
            echo "i386: KVO_I386_EMULATE=1: 32-bit x86 programs run through qemu-i386" >&2
        else
            echo "i386: this machine runs no 32-bit x86 program itself; they run through qemu-i386" >&2
        fi
        if ! bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh" emulator; then
            rm -rf "$probe"
            return 1
        fi
        if [ ! -e "$binfmt/register" ]; then
            mount -t binfmt_misc binfmt_misc "$binfmt"
        fi
        # Registered afresh each time: an older entry may name another
        # emulator, or, with the F flag, hold an emulator since replaced.
        if [ -e "$entry" ]; then
            echo -1 >"$entry"
        fi
        # ELF, 32-bit, little-endian, executable or shared object, i386. F:
        # the kernel opens the emulator now, so it serves chroots too.
        printf '%s' ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
            >"$binfmt/register"
        if ! "$probe/probe"; then
            echo "i386: this machine cannot run 32-bit x86 programs, not even through $qemu" >&2
            rm -rf "$probe"
            return 1
        fi
        KVO_I386=emulated
    fi
    rm -rf "$probe"
    export KVO_I386
}
