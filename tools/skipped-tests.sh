#!/usr/bin/env bash
# Names every test and test function that skipped in the last ctest run of a
# build folder, with the reason it gave, one a line:
#   tools/skipped-tests.sh BUILD-DIR [LABEL]
# It reads the log ctest keeps of its last run (Testing/Temporary/LastTest.log)
# and QtTest's "SKIP   : Class::function(row) reason" lines in it.
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
label=${2:-}
[ -f "$log" ] || exit 0
awk -v label="$label" '
# Rows of one data-driven function that skipped for the same reason make one
# line: "function, N rows: reason".
function flush(    i, name) {
    name = label test (wholeSkip ? " (skipped as a whole)" : "")
    if (test != "" && wholeSkip && kinds == 0)
        print name ": " (lastLine != "" ? lastLine : "no reason given")
    for (i = 1; i <= kinds; ++i)
        print name " " (rows[i] > 1 ? fnOf[i] ", " rows[i] " rows" : shown[i]) ": " reasonOf[i]
    test = ""; kinds = 0; wholeSkip = 0; lastLine = ""; inOutput = 0
}
/^[0-9]+\/[0-9]+ Test: / { flush(); test = $3; next }
/^Output:$/ { inOutput = 1; next }
/^<end of output>$/ { inOutput = 0; next }
/^Skip (regular expression found in output|return code)/ { wholeSkip = 1; next }
inOutput && /^SKIP   : / {
    line = substr($0, 10)
    opening = index(line, "(")
    fn = substr(line, 1, opening - 1)
    sub(/^.*::/, "", fn)
    rest = substr(line, opening + 1)
    closing = index(rest, ") ")
    if (closing == 0) { row = ""; reason = rest; sub(/\)$/, "", reason) }
    else { row = substr(rest, 1, closing - 1); reason = substr(rest, closing + 2) }
    for (i = 1; i <= kinds; ++i)
        if (fnOf[i] == fn && reasonOf[i] == reason) break
    if (i > kinds) {
        kinds = i; fnOf[i] = fn; reasonOf[i] = reason; rows[i] = 0
        shown[i] = row != "" ? fn "(" row ")" : fn
    }
    ++rows[i]
    next
}
inOutput && !/^(\*\*\*\*\*\*\*\*\* |Config: |   Loc: |Totals: |-+$)/ && $0 != "" { lastLine = $0 }
END { flush() }
' "$log"
