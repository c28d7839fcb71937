#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says
# (clang-format 14, Debian's). Prints the files that differ and exits 1 when any
# does; with --fix, formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$format" >/dev/null; then
    echo "format-check: $format not found (apt-get install clang-format-14)" >&2
    exit 2
fi
fix=0
[ "${1:-}" = "--fix" ] && fix=1

differ=0
checked=0
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    if [ "$fix" = 1 ]; then
        "$format" -i --style=file "$file"
    elif ! "$format" --style=file "$file" | cmp -s - "$file"; then
        echo "$file"
        differ=$((differ + 1))
    fi
done < <(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' '*.inl')

if [ "$fix" = 0 ]; then
    echo "format-check: $((checked - differ)) of $checked files follow .clang-format" >&2
    [ "$differ" = 0 ]
fi
