#!/usr/bin/env bash
# scripts/setup.sh beside another program that holds the package manager:
# it waits for the lock within its bound, and past the bound stops with a
# message that names the holder; any other failure of apt-get stops it at
# once. apt-get, dpkg-query and sudo are stand-ins on PATH (nothing is
# installed): dpkg-query finds no package, and apt-get answers as apt 2.6
# does while a lock is held, until the time in $work/free_at.
#
#   setup_waits_for_lock.sh SETUP_SH WORK
set -euo pipefail
setup=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$KVO_FAKE/calls"
case " $* " in
*" $KVO_FAKE_FAILS "*)
    if [ "$KVO_FAKE_ERROR" = lock ] && [ "$(date +%s)" -ge "$(cat "$KVO_FAKE/free_at")" ]; then
        exit 0
    fi
    if [ "$KVO_FAKE_ERROR" = lock ]; then
        echo "E: Could not get lock $KVO_FAKE_LOCK. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory ${KVO_FAKE_LOCK%/*}/" >&2
    else
        echo "E: Unable to locate package g++-multilib" >&2
    fi
    exit 100
    ;;
esac
FAKE
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

failures=0
# run NAME WAIT FAILS ERROR FREE_IN LOCK STATUS MESSAGE: setup.sh demo with
# KVO_APT_LOCK_WAIT=WAIT, apt-get failing its FAILS step (update or install)
# with ERROR (lock, held for FREE_IN more seconds, or other) must exit with
# STATUS, and MESSAGE (a grep -E pattern) must be on its standard error.
run() {
    local name=$1 wait=$2 fails=$3 error=$4 free_in=$5 lock=$6 expected=$7 message=$8 status=0
    rm -f "$work/calls"
    echo $(($(date +%s) + free_in)) >"$work/free_at"
    KVO_FAKE=$work KVO_FAKE_FAILS=$fails KVO_FAKE_ERROR=$error KVO_FAKE_LOCK=$lock KVO_APT_LOCK_WAIT=$wait \
        PATH="$work/bin:$PATH" bash "$setup" demo >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne "$expected" ] || ! grep -Eq -- "$message" "$work/err"; then
        echo "$name: exit status $status, expected $expected, and standard error must match '$message':" >&2
        sed 's/^/    /' "$work/err" >&2
        failures=$((failures + 1))
        return
    fi
    # Every apt-get was told to wait for dpkg's lock, and none for longer
    # than the bound.
    if [ -s "$work/calls" ] && ! awk -v wait="$wait" '
        !match($0, /-o DPkg::Lock::Timeout=[0-9]+/) {exit 1}
        {split(substr($0, RSTART, RLENGTH), a, "="); if (a[2] + 0 > wait + 0) exit 1}' "$work/calls"; then
        echo "$name: an apt-get was not given a wait for dpkg's lock within $wait s:" >&2
        sed 's/^/    /' "$work/calls" >&2
        failures=$((failures + 1))
    fi
}

lists=/var/lib/apt/lists/lock frontend=/var/lib/dpkg/lock-frontend
run "update waits while the lists are locked" 20 update lock 3 "$lists" 0 \
    "^setup: waiting for the package manager, held by another program: $lists\. It is held by process 4242 \(apt-get\)$"
[ "$(grep -c '^-o DPkg::Lock::Timeout=[0-9]* update ' "$work/calls")" -ge 2 ] ||
    { echo "update was not tried again while the lists were locked" >&2; failures=$((failures + 1)); }
grep -q ' install ' "$work/calls" || { echo "install did not follow the update" >&2; failures=$((failures + 1)); }
run "update gives up past the bound" 3 update lock 3600 "$lists" 1 \
    "^setup: apt-get update waited 3 s for the package manager, which another program still holds: $lists\. It is held by process 4242 \(apt-get\)$"
grep -q ' install ' "$work/calls" && { echo "install ran after the update gave up" >&2; failures=$((failures + 1)); }
run "install gives up past the bound" 2 install lock 3600 "$frontend" 1 \
    "^setup: let that apt-get or dpkg finish and run setup.sh again \(or set KVO_APT_LOCK_WAIT to wait longer\)$"
run "no wait at all" 0 update lock 3600 "$lists" 1 "^setup: apt-get update waited 0 s"
run "another failure stops at once" 20 install other 0 "" 100 "^E: Unable to locate package g\+\+-multilib$"
[ "$(grep -c ' install ' "$work/calls")" -eq 1 ] ||
    { echo "an install that failed for no lock was tried again" >&2; failures=$((failures + 1)); }
run "a bound that is no number" 2s update lock 0 "$lists" 2 "^setup: KVO_APT_LOCK_WAIT is '2s', not a count of seconds$"

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh waits for the package manager's locks within its bound, and says who holds them past it"
rm -rf "$work"
