#!/usr/bin/env bash
# tools/format-check passes a tree in the style of .clang-format and fails,
# naming the file, on one that formatting would change: a copy of the two in
# a repository of the case's own, with one C++ file in each form.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
mkdir -p tools src/socket
cp "$top/.clang-format" .
cp "$top/tools/format-check" tools/
printf 'int Twice(int value)\n{\n    return 2 * value;\n}\n' >src/socket/formed.cpp
git add -A
bash tools/format-check >/dev/null 2>&1 || { echo "FAIL: a formatted tree is refused"; exit 1; }
printf 'int  Thrice( int value ){ return 3*value; }\n' >src/socket/misformed.cpp
git add -A
if output=$(bash tools/format-check 2>&1); then
    echo "FAIL: a file that formatting would change passes"
    exit 1
fi
grep -q "src/socket/misformed.cpp" <<<"$output" || { echo "FAIL: the check does not name the file: $output"; exit 1; }
grep -q "src/socket/formed.cpp" <<<"$output" && { echo "FAIL: the check names a formatted file: $output"; exit 1; }
echo "the format's check passes a formatted tree and names the file that is not"
