#!/usr/bin/env bash
# The library and the programs this build ships, as built (their debug
# information still in them), must not hold the clone's path: a path in
# them changes their bytes, and the build ID, with the folder the clone
# lies in, and a release could not be built again to the same bytes.
#
#   no_clone_path.sh CLONE FILE...
set -euo pipefail
[ "$#" -ge 2 ] || { echo "usage: no_clone_path.sh CLONE FILE..." >&2; exit 2; }
clone=$1
shift
found=0
for file in "$@"; do
    [ -f "$file" ] || { echo "no_clone_path: $file is missing: build it first" >&2; exit 1; }
    count=$({ grep -a -o -F -- "$clone" "$file" || [ $? -eq 1 ]; } | wc -l)
    if [ "$count" -gt 0 ]; then
        echo "no_clone_path: $file holds the clone's path $clone $count times" \
            "(see -ffile-prefix-map in CMakeLists.txt)" >&2
        found=1
    fi
done
[ "$found" = 0 ] || exit 1
echo "no_clone_path: $# files, none holds $clone"
