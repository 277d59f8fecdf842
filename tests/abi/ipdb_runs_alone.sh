#!/bin/sh
# ipdb_runs_alone.sh IPDB SAMPLE_TSV: the static ipdb, in a root directory
# that holds nothing but itself and its files (no C library, no loader, no
# gconv modules), builds the sample database in UTF-8 and in GBK and answers
# lookups and exports byte for byte as it does on this system. Needs root for
# chroot; skipped (77) without it.
set -eu
ipdb=$1
sample=$2
if [ "$(id -u)" != 0 ]; then
    echo "skipped: chroot needs root"
    exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir "$root/here" "$root/alone"
cp "$ipdb" "$root/ipdb"
cp "$sample" "$root/sample.tsv"

# The same commands inside the bare root (paths from /) and outside it.
run() {  # WHERE ROOT_PREFIX
    where=$1
    if [ "$where" = alone ]; then
        ipdb_() { chroot "$root" /ipdb "$@"; }
        top=
    else
        ipdb_() { "$root/ipdb" "$@"; }
        top=$root
    fi
    out=$root/$where
    ipdb_ build --utf8 "$top/sample.tsv" "$top/$where/utf8.dat" >"$out/build.txt" 2>&1
    ipdb_ export "$top/$where/utf8.dat" "$top/$where/gbk.tsv" 2>>"$out/build.txt"
    ipdb_ build "$top/$where/gbk.tsv" "$top/$where/gbk.dat" >>"$out/build.txt" 2>&1
    ipdb_ export --utf8 "$top/$where/gbk.dat" "$top/$where/utf8.tsv" 2>>"$out/build.txt"
    ipdb_ lookup --format tsv "$top/$where/gbk.dat" 192.0.2.130 203.0.113.200 10.1.2.3 127.0.0.1 >"$out/lookup.txt"
    ipdb_ info "$top/$where/gbk.dat" >>"$out/build.txt"
    # The messages name the files: as seen from each side.
    sed "s#$top/$where/##g" "$out/build.txt" >"$out/messages.txt"
    rm "$out/build.txt"
}
if ! chroot "$root" /ipdb --version >/dev/null 2>"$root/chroot.err"; then
    if grep -q "Operation not permitted" "$root/chroot.err"; then
        echo "skipped: chroot is not permitted here"
        exit 77
    fi
    echo "FAIL: ipdb does not start in a root directory of its own:"
    cat "$root/chroot.err"
    exit 1
fi
run here
run alone
status=0
for file in utf8.dat gbk.tsv gbk.dat utf8.tsv lookup.txt messages.txt; do
    if ! cmp "$root/here/$file" "$root/alone/$file"; then
        echo "FAIL: $file differs between this system and the bare root"
        status=1
    fi
done
if [ "$status" = 0 ]; then
    echo "ipdb alone in an empty root gave the same databases, exports and answers:"
    cat "$root/alone/lookup.txt"
fi
exit "$status"
