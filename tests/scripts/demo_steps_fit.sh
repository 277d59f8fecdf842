#!/usr/bin/env bash
# The demo's step lines fit in 80 columns: each label (with $KVO_I386 at
# its longest value, "emulated") is shorter than the status column, and the
# longest status ("FAILED") ends within 80. A label that names a path or
# any other variable has no length known beforehand, and is refused.
#
#   demo_steps_fit.sh DEMO_SH
set -euo pipefail
demo=$1
column=$(sed -n 's/^status_column=\([0-9]*\)$/\1/p' "$demo")
[ -n "$column" ] || { echo "$demo sets no status_column" >&2; exit 1; }
failures=0
if [ $((column + 6)) -gt 80 ]; then
    echo "$demo: status column $column leaves no room for FAILED in 80 columns" >&2
    failures=1
fi
labels=$(sed -n 's/^step "\([^"]*\)".*/\1/p' "$demo")
[ "$(grep -c '^step ' "$demo")" -eq "$(printf '%s\n' "$labels" | grep -c .)" ] ||
    { echo "$demo: a step's label is not one double-quoted text on the step's line" >&2; exit 1; }
while IFS= read -r label; do
    shown=${label//\$KVO_I386/emulated}
    if [[ "$shown" == *'$'* ]]; then
        echo "$demo: step label '$label' holds a variable whose length is not known" >&2
        failures=$((failures + 1))
    elif [ "${#shown}" -ge "$column" ]; then
        echo "$demo: step label '$shown' is ${#shown} characters, the status column is at $column" >&2
        failures=$((failures + 1))
    fi
done <<<"$labels"
[ "$failures" -eq 0 ] || exit 1
echo "$(printf '%s\n' "$labels" | wc -l) step lines fit in 80 columns"
