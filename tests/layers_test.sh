#!/usr/bin/env bash
# The check of the include layers (tools/layers) on copies of the tree: an
# include planted where the table forbids it is named by its file and line
# and fails the check; one planted where the table allows it is not named;
# and the unchanged copy gives what the real tree gives (nothing, once the
# tree keeps to its layers).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A fresh copy of src/ and the check, in its own folder; its path.
fresh_copy()
{
    local copy
    copy=$(mktemp -d "$scratch/tree.XXXXXX")
    cp -r "$root/src" "$copy/src"
    mkdir "$copy/tools"
    cp "$root/tools/layers" "$copy/tools/layers"
    echo "$copy"
}

# Each case: whether the check must name the planted line (bad) or not (good),
# the file it goes into, the line's number, and the include.
cases=(
    "bad src/socket/clock.h 1 ../control/control.h"
    "bad src/socket/random.cpp 3 ../wire/reader.h"
    "bad src/wire/md5.cpp 1 ../items/lines.h"
    "bad src/items/json.cpp 2 ../wire/reader.h"
    "bad src/services/time.cpp 1 ../control/control.h"
    "bad src/exchange/loop.cpp 1 ../control/values.h"
    "bad src/report/check.cpp 1 ../exchange/exchange.h"
    "bad src/wire/reader.h 1 ../services/services.h"
    "bad src/control/stop.cpp 1 ../elsewhere/thing.h"
    "bad src/control/stop.cpp 2 ../../tests/harness.h"
    "bad src/control/stop.cpp 1 ../services/../report/../exchange/../socket/../../x.h"
    "good src/control/stop.cpp 1 ../socket/clock.h"
    "good src/exchange/loop.cpp 1 ../control/control.h"
    "good src/report/check.cpp 1 ../control/control.h"
    "good src/services/time.cpp 1 ../wire/reader.h"
    "good src/services/time.cpp 1 ../items/lines.h"
    "good src/wire/md5.cpp 1 ../socket/sockets.h"
    "good src/socket/clock.h 1 sockets.h"
    "good src/items/json.cpp 1 ../items/lines.h"
)
for entry in "${cases[@]}"; do
    read -r kind file line include <<<"$entry"
    copy=$(fresh_copy)
    sed -i "${line}i #include \"$include\"" "$copy/$file"
    output=$("$copy/tools/layers" 2>&1)
    status=$?
    named=no
    grep -qF "$file:$line: #include \"$include\"" <<<"$output" && named=yes
    if [ "$kind" = bad ]; then
        [ "$status" -eq 1 ] || fail "$entry: the check exits $status, not 1"
        [ "$named" = yes ] || fail "$entry: the check does not name $file:$line: $output"
    else
        [ "$named" = no ] || fail "$entry: the check names an allowed include: $output"
    fi
done

# A file of a folder that the table does not know fails, whatever it includes.
copy=$(fresh_copy)
mkdir "$copy/src/extra"
printf '#pragma once\n#include "../socket/clock.h"\n' >"$copy/src/extra/thing.h"
output=$("$copy/tools/layers" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a folder not in the table: the check exits $status, not 1"
grep -qF 'src/extra/thing.h:2: #include "../socket/clock.h"' <<<"$output" ||
    fail "a folder not in the table: the check does not name src/extra/thing.h:2: $output"

# A line that only looks like an include (in a comment's text, or of a system
# header) is none of the check's business.
copy=$(fresh_copy)
sed -i '1i // #include "../control/control.h" is what the socket layer never does\n#include <cstdio>' \
    "$copy/src/socket/clock.h"
grep -q "src/socket/clock.h" <<<"$("$copy/tools/layers" 2>&1)" && fail "a comment or a system header is named"

# The unchanged copy: what the real tree gives, status and lines alike.
expected=$(cd "$root" && tools/layers 2>&1)
expected_status=$?
copy=$(fresh_copy)
got=$("$copy/tools/layers" 2>&1)
got_status=$?
[ "$got_status" -eq "$expected_status" ] || fail "the unchanged copy exits $got_status, the tree $expected_status"
[ "$got" = "$expected" ] || fail "the unchanged copy gives other lines than the tree: $got"
# ... and where the tree is clean, the check says nothing at all.
if [ "$expected_status" -eq 0 ] && [ -n "$expected" ]; then
    fail "a clean tree's check prints: $expected"
fi

[ "$failures" -eq 0 ]
