#!/usr/bin/env bash
# The example plugin's phrases, read as SourceMod reads them
# (check_phrases.py), and the check itself on copies broken as an edit may
# break them: each must be refused with its fault named.
#
#   phrases_test.sh PYTHON CHECK PHRASES PLUGIN WORK
set -euo pipefail
python=$1 check=$2 phrases=$3 plugin=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
"$python" "$check" "$phrases" "$plugin"

failures=0
# broken NAME SED_SCRIPT EXPECTED: the phrases edited by SED_SCRIPT must be
# refused, with EXPECTED (a fixed text) in the message.
broken() {
    local copy=$work/connect_location.phrases.txt status=0
    sed "$2" "$phrases" >"$copy"
    "$python" "$check" "$copy" "$plugin" 2>"$work/err" >/dev/null || status=$?
    if [ "$status" -eq 0 ] || ! grep -qF -- "$3" "$work/err"; then
        echo "$1: not refused with '$3' (status $status):" >&2
        cat "$work/err" >&2
        failures=$((failures + 1))
    fi
}
broken "a language missing" '/"chi"\t\t"{1}：未知"/d' '"Player location unknown" has no "chi" text'
broken "an unclosed string" '0,/"{1} 来自 {2}"/s//"{1} 来自 {2}/' "a quoted string is not closed on its line"
broken "an argument dropped" 's/"{1}: {2}, {3}"/"{1}: {2}"/' 'in "en" uses arguments [1, 2], #format declares [1, 2, 3]'
broken "the last brace lost" '$d' "the file ends inside a section"
broken "a phrase renamed" 's/"Player country"$/"Country of a player"/' 'prints "Player country", which the file does not hold'
broken "a bad #format" 's/"{1:s},{2:s}"/"{1:s},{3:s}"/' "#format entry '{3:s}' is not {2:type}"
[ "$failures" -eq 0 ] || exit 1
rm -rf "$work"
