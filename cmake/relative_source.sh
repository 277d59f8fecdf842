#!/usr/bin/env bash
# The compiler launcher of the Microsoft-ABI builds (top CMakeLists.txt):
# runs the compile as given, with the source file under SOURCE_DIR named
# relative to the working directory instead of by its absolute path. Under
# Microsoft's mangling clang names an anonymous namespace by a hash of the
# source's path as given (-ffile-prefix-map does not reach it, in clang 14),
# and those names stay in exthost.exe's symbol table, which the debug
# archive holds: named by absolute paths, every clone's program differs.
#
#   relative_source.sh SOURCE_DIR COMPILER ARG...
set -euo pipefail
source_dir=$(cd "$1" && pwd -P)
shift
here=$(pwd -P)
command=()
for arg in "$@"; do
    case "$arg" in
    /*.cpp | /*.c)
        if [ -f "$arg" ]; then
            real=$(realpath "$arg")
            case "$real" in
            "$source_dir"/*) arg=$(realpath --relative-to="$here" "$real") ;;
            esac
        fi
        ;;
    esac
    command+=("$arg")
done
exec "${command[@]}"
