#!/usr/bin/env bash
# i386_setup_alongside.sh [I386_SH]: kvo_i386_setup (scripts/i386.sh, or
# I386_SH) run over and over by several processes at once, while a 32-bit
# program is started again and again beside them: not one start may fail.
# The runs begin with no emulator registered, so that they race to register
# it; then an entry of another emulator is put in front of theirs; then the
# emulator file is replaced under their entry. Each time the runs must
# register anew, and the starts go on all the while. Then: one entry of
# theirs is left, in front; a run that finds it right changes nothing; the
# probe's way without a namespace does not take emulation for the kernel's
# own; and a run that cannot register its emulator fails.
#
# All of it happens in a binfmt_misc of its own, in a user and mount
# namespace (Linux 6.7 or newer), so the machine's entries are never
# touched, whatever the outcome. Skipped (77) where there is no such
# namespace, and on a machine that runs 32-bit x86 programs itself, where
# a start succeeds with or without the emulator.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
i386_sh=${1:-$here/../../scripts/i386.sh}
i386_sh=$(cd "$(dirname "$i386_sh")" && pwd)/$(basename "$i386_sh")
binfmt=/proc/sys/fs/binfmt_misc
workers=3

if [ "${KVO_I386_TEST_INSIDE:-}" != 1 ]; then
    if ! unshare --user --map-root-user --mount true 2>/dev/null; then
        echo "skipped: no user and mount namespace can be made here"
        exit 77
    fi
    KVO_I386_TEST_INSIDE=1 exec unshare --user --map-root-user --mount bash "$0" "$i386_sh"
fi

# From here on, inside the namespace.
if ! mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "skipped: this kernel ($(uname -r)) gives a namespace no binfmt_misc of its own (Linux 6.7 or newer)"
    exit 77
fi
# The runs' lock, too, is this namespace's own.
if [ -d /run/lock ]; then
    mount -t tmpfs tmpfs /run/lock
fi
work=$(mktemp -d)
pids=()
cleanup() {
    touch "$work/stop"
    if [ "${#pids[@]}" -gt 0 ]; then
        kill "${pids[@]}" 2>/dev/null || true
        wait "${pids[@]}" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

printf 'int main(void) { return 0; }\n' >"$work/start.c"
gcc -m32 "$work/start.c" -o "$work/start"
if "$work/start" 2>/dev/null; then
    echo "skipped: this machine runs 32-bit x86 programs itself: a start cannot fail for want of the emulator"
    exit 77
fi
# Only here is the emulator needed: a machine that runs 32-bit programs
# itself has none installed.
if [ ! -x /usr/bin/qemu-i386 ]; then
    echo "FAIL: no /usr/bin/qemu-i386 (bash scripts/setup.sh emulator)"
    exit 1
fi

# The runs' emulator: a copy, so that it can be replaced as an upgrade of
# qemu would replace the machine's.
emulator=$work/qemu-i386
cp /usr/bin/qemu-i386 "$emulator"
entries() {  # the entries' names and contents
    local entry
    for entry in "$binfmt"/*; do
        case ${entry##*/} in register | status) continue ;; esac
        echo "== ${entry##*/}"
        cat "$entry"
    done
}

run_setup() {  # one run, as a test command would make it
    env -u KVO_I386 -u KVO_I386_EMULATE bash -c \
        'source "$1"; kvo_i386_qemu=$2; kvo_i386_setup && [ "$KVO_I386" = emulated ]' sh "$i386_sh" "$emulator"
}
worker() {  # N
    local n=$1 i=0
    while [ ! -e "$work/stop" ]; do
        i=$((i + 1))
        if run_setup >"$work/setup.$n.$i" 2>&1; then
            echo ok >>"$work/runs"
        else
            echo "run $i of worker $n failed:" >>"$work/failures"
            cat "$work/setup.$n.$i" >>"$work/failures"
            echo failed >>"$work/runs"
        fi
    done
}
runs() { if [ -e "$work/runs" ]; then wc -l <"$work/runs"; else echo 0; fi; }

for n in $(seq "$workers"); do
    worker "$n" &
    pids+=($!)
done

# Before the first run has registered the emulator the program cannot
# start; from the first start on, every start must succeed.
deadline=$((SECONDS + 90))
until "$work/start" 2>/dev/null; do
    if [ -e "$work/failures" ]; then
        echo "FAIL: a run of kvo_i386_setup failed before any 32-bit program started:"
        head -20 "$work/failures"
        exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "FAIL: no 32-bit program started within 90 s of the runs' start"
        exit 1
    fi
done

# phase: what the runs face next. A phase lasts until twice as many runs as
# there are workers have ended in it: at least one a worker began in it.
starts=1 failed=0 phase=0 phase_end=0
while [ "$phase" -lt 3 ]; do
    if [ "$(runs)" -ge "$phase_end" ]; then
        phase=$((phase + 1))
        phase_end=$(($(runs) + 2 * workers))
        case $phase in
        2)
            # Another emulator's entry, registered after theirs, comes first.
            cp /usr/bin/qemu-i386 "$work/other-qemu"
            printf '%s' ":other-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$work/other-qemu:F" \
                >"$binfmt/register"
            ;;
        3)
            # An upgrade: the file replaced, the F entry holding the old one.
            cp /usr/bin/qemu-i386 "$emulator.new"
            mv "$emulator.new" "$emulator"
            ;;
        esac
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "FAIL: the runs did not get through the three phases within 90 s ($(runs) runs)"
        exit 1
    fi
    starts=$((starts + 1))
    if ! "$work/start" 2>>"$work/start.err"; then
        failed=$((failed + 1))
    fi
done
touch "$work/stop"
wait "${pids[@]}"
pids=()

echo "$(runs) runs of kvo_i386_setup by $workers processes; $starts starts of a 32-bit program, $failed failed"
status=0
if [ "$failed" -ne 0 ]; then
    echo "FAIL: $failed starts of a 32-bit program failed beside the runs; the first errors:"
    sort "$work/start.err" | uniq -c | head -5
    status=1
fi
if [ -e "$work/failures" ]; then
    echo "FAIL: runs of kvo_i386_setup failed:"
    head -20 "$work/failures"
    status=1
fi

# What the runs leave: one entry of theirs, under the usual name, in front
# of the other emulator's, with today's file; the other emulator's entry
# as it was put.
final=$(entries)
ours=$(grep -c "^interpreter $emulator\$" <<<"$final" || true)
if [ "$ours" -ne 1 ] || ! grep -A1 -x "== qemu-i386" <<<"$final" | grep -qx "enabled"; then
    echo "FAIL: the runs left not one entry, qemu-i386 and enabled, naming $emulator:"
    echo "$final"
    status=1
fi
if ! grep -qx "== other-i386" <<<"$final"; then
    echo "FAIL: the other emulator's entry is gone:"
    echo "$final"
    status=1
fi
# Which file runs a 32-bit program now, asked of a program that waits for
# its input to end: qemu would answer the program's own questions as the
# program.
printf '%s\n' '#include <unistd.h>' \
    'int main(void) { char c; write(1, "up\n", 3); while (read(0, &c, 1) > 0) {} return 0; }' >"$work/wait.c"
gcc -m32 "$work/wait.c" -o "$work/wait"
mkfifo "$work/wait.in" "$work/wait.out"
"$work/wait" <"$work/wait.in" >"$work/wait.out" &
wait_pid=$!
exec 3>"$work/wait.in" 4<"$work/wait.out"
read -r -t 30 _ <&4 || true
runs_now=$(stat -L -c %d:%i "/proc/$wait_pid/exe" 2>/dev/null || true)
runs_path=$(readlink "/proc/$wait_pid/exe" || true)
exec 3>&- 4<&-
wait "$wait_pid" || true
if [ "$runs_now" != "$(stat -c %d:%i "$emulator")" ]; then
    echo "FAIL: a 32-bit program runs through '$runs_path', not through $emulator as it is now"
    echo "$final"
    status=1
fi

# Another run, once the entry is right, changes nothing at all.
run_setup >/dev/null 2>&1 || { echo "FAIL: a run after the others failed"; status=1; }
if [ "$(entries)" != "$final" ]; then
    echo "FAIL: a run that found the emulator registered changed the entries:"
    diff <(echo "$final") <(entries) || true
    status=1
fi
# Where no namespace of its own is to be had, the probe's other way must
# not take an emulated run for the kernel's own.
source "$i386_sh"
mkdir "$work/probe"
kvo_i386_probe "$work/probe"
if [ "$(unshare() { return 1; }; kvo_i386_kernel_runs "$work/probe")" != no ]; then
    echo "FAIL: without a binfmt_misc of its own, the probe says this machine runs 32-bit programs itself"
    status=1
fi
# With no entry left, an emulator that cannot be registered fails the run.
for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status) ;; *) echo -1 >"$entry" ;; esac
done
if env -u KVO_I386 bash -c 'source "$1"; kvo_i386_qemu=$2; kvo_i386_setup' sh "$i386_sh" "$work/none/qemu-i386" \
    >"$work/none.out" 2>&1; then
    echo "FAIL: a run whose emulator is missing passed:"
    cat "$work/none.out"
    status=1
fi
exit "$status"
