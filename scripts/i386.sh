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
# The binfmt_misc entries are the machine's, shared by every process on it:
# other runs of these scripts in other clones, the demo, anything else. So
# finding out never switches an entry off, and an entry that already runs
# the right emulator is left as it is. A missing or unfit one is made good
# by registering a new entry, which the kernel tries before the older ones,
# so there is no moment in which 32-bit programs have nothing to run them.
#
# KVO_I386_EMULATE=1 takes the emulated way on any machine, to try on one
# with a 32-bit mode what a machine without it does.
#
# kvo_i386_setup sets and exports KVO_I386: "native" or "emulated". It
# returns non-zero, with the reason on standard error, when neither works.

kvo_i386_binfmt=/proc/sys/fs/binfmt_misc
kvo_i386_qemu=/usr/bin/qemu-i386
# Serialises the changes to the entries between runs; it is never deleted,
# since a run waiting on a deleted lock file would lock nothing.
if [ -d /run/lock ]; then
    kvo_i386_lock=/run/lock/kvo-i386.lock
else
    kvo_i386_lock=/tmp/kvo-i386.lock
fi

# kvo_i386_probe DIR: builds DIR/probe, the 32-bit program that the
# functions below run. Static, to run in an empty chroot.
kvo_i386_probe() {
    local dir=$1
    printf '%s\n' '#include <stdio.h>' '#include <unistd.h>' \
        'int main(void) { char c; puts("up"); fflush(stdout); while (read(0, &c, 1) > 0) {} return 0; }' \
        >"$dir/probe.c"
    if ! gcc -m32 -static -O "$dir/probe.c" -o "$dir/probe" 2>"$dir/err"; then
        echo "i386: cannot build a 32-bit program (install g++-multilib: scripts/setup.sh):" >&2
        cat "$dir/err" >&2
        return 1
    fi
}

# kvo_i386_runner DIR COMMAND...: starts COMMAND, which runs the probe (it
# says "up", then waits for the end of its input), and prints the file the
# kernel runs for it as "DEVICE:INODE PATH": the probe itself, or the
# emulator that binfmt_misc handed it to. Prints nothing when it did not
# start. Asked from outside, because qemu answers the program's own
# questions about itself (/proc/self/exe, /proc/self/auxv) as the program.
kvo_i386_runner() {
    local dir=$1 pid line ran='' in out
    shift
    rm -f "$dir/in" "$dir/out"
    mkfifo "$dir/in" "$dir/out"
    "$@" <"$dir/in" >"$dir/out" 2>/dev/null &
    pid=$!
    exec {in}>"$dir/in" {out}<"$dir/out"
    if read -r -t 60 line <&"$out" && [ "$line" = up ]; then
        ran="$(stat -L -c %d:%i "/proc/$pid/exe" 2>/dev/null || true) $(readlink "/proc/$pid/exe" || true)"
    else
        kill "$pid" 2>/dev/null || true
    fi
    exec {in}>&- {out}<&-
    wait "$pid" || ran=
    printf '%s\n' "$ran"
}

# kvo_i386_kernel_runs DIR: whether the kernel itself runs the probe, no
# matter what binfmt_misc would hand it to. Prints "yes" or "no".
kvo_i386_kernel_runs() {
    local dir=$1 verdict ran
    # Since Linux 6.7 a new user namespace can mount a binfmt_misc of its
    # own, which starts empty: there only the kernel can run the probe.
    # Nothing outside that namespace sees it.
    verdict=$(unshare --user --map-root-user --mount sh -c '
        b=/proc/sys/fs/binfmt_misc
        mount -t binfmt_misc binfmt_misc "$b" 2>/dev/null || exit 0
        for e in "$b"/*; do
            case ${e##*/} in register | status) ;; *) exit 0 ;; esac
        done
        if "$1" </dev/null >/dev/null 2>&1; then echo yes; else echo no; fi' sh "$dir/probe" 2>/dev/null || true)
    if [ -n "$verdict" ]; then
        echo "$verdict"
        return 0
    fi
    # Where that is refused: a copy of the probe with a byte of its header's
    # padding set. The kernel's loader ignores that byte, while the entries
    # for i386 (this script's, Debian's) want it zero, so none takes this
    # copy. That it ran as itself, and not through some looser entry, is
    # checked all the same.
    cp "$dir/probe" "$dir/probe.unmatched"
    printf '\001' | dd of="$dir/probe.unmatched" bs=1 seek=15 conv=notrunc status=none
    ran=$(kvo_i386_runner "$dir" "$dir/probe.unmatched")
    if [ "${ran%% *}" = "$(stat -c %d:%i "$dir/probe.unmatched")" ]; then
        echo yes
    else
        echo no
    fi
}

# kvo_i386_served DIR: true when a 32-bit program, chrooted where the
# emulator's path leads nowhere, runs through today's $kvo_i386_qemu. The
# chroot holds the entry to its F flag, which the tests' chroots need; where
# chroot is not permitted, nothing here chroots, and the probe runs as it is.
# A file since replaced (an upgrade of qemu under an F entry, which keeps
# the old file open) is another file, so it does not count. Leaves the path
# of the file that ran it in kvo_i386_ran, for the messages.
kvo_i386_served() {
    local dir=$1 ran
    mkdir -p "$dir/root"
    cp "$dir/probe" "$dir/root/probe"
    if chroot / true 2>/dev/null; then
        ran=$(kvo_i386_runner "$dir" chroot "$dir/root" /probe)
    else
        ran=$(kvo_i386_runner "$dir" "$dir/probe")
    fi
    kvo_i386_ran=${ran#* }
    [ -n "$ran" ] && [ "${ran%% *}" = "$(stat -L -c %d:%i "$kvo_i386_qemu" 2>/dev/null)" ]
}

# kvo_i386_ours: the names of the entries this script registers: ones that
# name $kvo_i386_qemu for i386 programs.
kvo_i386_ours() {
    local entry
    for entry in "$kvo_i386_binfmt"/*; do
        case ${entry##*/} in register | status) continue ;; esac
        if grep -qxF "interpreter $kvo_i386_qemu" "$entry" 2>/dev/null &&
            grep -qx "magic 7f454c4601010100000000000000000002000300" "$entry" &&
            grep -qx "mask fffffffffffefe00fffffffffffffffffeffffff" "$entry"; then
            echo "${entry##*/}"
        fi
    done
}

# kvo_i386_add DIR NAME: registers $kvo_i386_qemu as NAME. Fails when
# NAME is taken, and, saying why, when binfmt_misc refuses the entry.
kvo_i386_add() {
    local dir=$1 name=$2
    # ELF, 32-bit, little-endian, executable or shared object, i386. F: the
    # kernel opens the emulator now, so it serves chroots too.
    if printf '%s' ":$name:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$kvo_i386_qemu:F" \
        2>"$dir/err" >"$kvo_i386_binfmt/register"; then
        return 0
    fi
    if [ ! -e "$kvo_i386_binfmt/$name" ]; then
        echo "i386: binfmt_misc refused the entry for $kvo_i386_qemu: $(sed 's/.*: //' "$dir/err")" >&2
    fi
    return 1
}

# kvo_i386_drop_older NAME: removes this script's entries but NAME, the
# newest, which is enabled and of the same pattern: it comes before them
# all, so no program sees them go.
kvo_i386_drop_older() {
    local name
    for name in $(kvo_i386_ours); do
        if [ "$name" != "$1" ]; then
            echo -1 >"$kvo_i386_binfmt/$name" 2>/dev/null || true
        fi
    done
}

# kvo_i386_register DIR: with the lock held, registers $kvo_i386_qemu in
# front of what is there, under the first free name, and removes this
# script's older entries. Another's entry (another emulator, Debian's own)
# is left where it is, behind the new one.
kvo_i386_register() {
    local dir=$1 name n newest=''
    for n in "" 2 3 4 5 6 7 8 9; do
        name=qemu-i386${n:+-$n}
        [ ! -e "$kvo_i386_binfmt/$name" ] || continue
        if kvo_i386_add "$dir" "$name"; then
            newest=$name
            break
        fi
        if [ ! -e "$kvo_i386_binfmt/$name" ]; then
            return 1
        fi
        # Taken since it was looked at (EEXIST), by something that does not
        # take this lock: it may be just what is wanted.
        if kvo_i386_served "$dir"; then
            return 0
        fi
    done
    if [ -z "$newest" ]; then
        echo "i386: found no free name for a binfmt_misc entry (qemu-i386 to qemu-i386-9 all taken)" >&2
        return 1
    fi
    if ! kvo_i386_served "$dir"; then
        return 1
    fi
    kvo_i386_drop_older "$newest"
    # Back under the usual name when the entry that held it was this
    # script's: the scripts of older clones on this machine switch
    # qemu-i386 off to probe, and with another entry of ours in front they
    # would take the emulator for the machine's own 32-bit mode.
    if [ "$newest" != qemu-i386 ] && [ ! -e "$kvo_i386_binfmt/qemu-i386" ] &&
        kvo_i386_add "$dir" qemu-i386 && kvo_i386_served "$dir"; then
        kvo_i386_drop_older qemu-i386
    fi
}

# kvo_i386_locked COMMAND...: runs COMMAND with the lock held.
kvo_i386_locked() {
    local fd status=0
    exec {fd}>>"$kvo_i386_lock"
    flock "$fd"
    "$@" || status=$?
    exec {fd}>&-
    return "$status"
}

# kvo_i386_switch_off: switches this script's entries off.
kvo_i386_switch_off() {
    local name
    for name in $(kvo_i386_ours); do
        echo 0 >"$kvo_i386_binfmt/$name" 2>/dev/null || true
    done
}

# kvo_i386_serve DIR: with the lock held, makes today's qemu run the
# probe, unless the run that held the lock before has just done so.
kvo_i386_serve() {
    kvo_i386_served "$1" || kvo_i386_register "$1"
}

kvo_i386_setup() {
    if [ -n "${KVO_I386:-}" ]; then
        return 0
    fi
    local dir ran status=0
    dir=$(mktemp -d)
    if ! kvo_i386_probe "$dir"; then
        rm -rf "$dir"
        return 1
    fi
    if [ ! -e "$kvo_i386_binfmt/register" ] &&
        ! mount -t binfmt_misc binfmt_misc "$kvo_i386_binfmt" 2>"$dir/err" &&
        [ ! -e "$kvo_i386_binfmt/register" ]; then
        echo "i386: cannot mount binfmt_misc on $kvo_i386_binfmt:" >&2
        cat "$dir/err" >&2
        rm -rf "$dir"
        return 1
    fi
    if [ "${KVO_I386_EMULATE:-0}" != 1 ] && [ "$(kvo_i386_kernel_runs "$dir")" = yes ]; then
        KVO_I386=native
        # An entry from an emulated run would still take the programs, and
        # the tests would run emulated while this says native. Switched
        # off: here the kernel runs every 32-bit program itself, so none
        # fails for it. A run with KVO_I386_EMULATE=1 at the same time
        # registers it again: the programs of both run either way, but one
        # of the two names the wrong way in its summary.
        ran=$(kvo_i386_runner "$dir" "$dir/probe")
        if [ "${ran%% *}" != "$(stat -c %d:%i "$dir/probe")" ]; then
            kvo_i386_locked kvo_i386_switch_off
            ran=$(kvo_i386_runner "$dir" "$dir/probe")
            if [ -z "$ran" ]; then
                echo "i386: this machine runs 32-bit x86 programs itself, but binfmt_misc hands them to an emulator that does not start them" >&2
                status=1
            elif [ "${ran%% *}" != "$(stat -c %d:%i "$dir/probe")" ]; then
                echo "i386: this machine runs 32-bit x86 programs itself, but binfmt_misc hands them to ${ran#* }, which this script did not register: they run emulated" >&2
                KVO_I386=emulated
            fi
        fi
    else
        if [ "${KVO_I386_EMULATE:-0}" = 1 ]; then
            echo "i386: KVO_I386_EMULATE=1: 32-bit x86 programs run through qemu-i386" >&2
        else
            echo "i386: this machine runs no 32-bit x86 program itself; they run through qemu-i386" >&2
        fi
        kvo_i386_ran=
        if ! bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh" emulator; then
            status=1
        elif ! kvo_i386_served "$dir" && ! kvo_i386_locked kvo_i386_serve "$dir"; then
            echo "i386: this machine cannot run 32-bit x86 programs, not even through $kvo_i386_qemu${kvo_i386_ran:+ (one ran through $kvo_i386_ran)}" >&2
            status=1
        fi
        KVO_I386=emulated
    fi
    rm -rf "$dir"
    if [ "$status" -ne 0 ]; then
        unset KVO_I386
        return 1
    fi
    export KVO_I386
}
