#!/usr/bin/env bash
# Instructions per page analysis, ours against the same reading through PyMuPDF
# (bench/pymupdf_analysis.py), counted by callgrind (repeatable on a busy machine; single-threaded work
# only: the image digests made on other threads are counted too, so a wall-clock gain from
# them does not show here). Each side runs 1 and 6 analyses; the difference / 5 is one.
#   bench/analysis_instructions.sh [build dir] [files...]   default: ../shared/fixtures/pdf/*
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$root"/../shared/fixtures/pdf/*)
script="$root/bench/pymupdf_analysis.py"
count() { valgrind --tool=callgrind --trace-children=no --callgrind-out-file=/dev/null "$@" 2>&1 |
          sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
for f in "${files[@]}"; do
    o1=$(count "$build/bin/analysis_bench" --count "$f" 1)
    o6=$(count "$build/bin/analysis_bench" --count "$f" 6)
    # the script analyses once before it reads, then once per line
    p1=$(printf '\n' | count /usr/bin/python3 "$script" "$f")
    p6=$(printf '\n\n\n\n\n\n' | count /usr/bin/python3 "$script" "$f")
    awk -v f="$(basename "$f")" -v o=$(((o6 - o1) / 5)) -v p=$(((p6 - p1) / 5)) \
        'BEGIN { printf "%-32s zentile %12d  PyMuPDF %12d  ratio %.2f\n", f, o, p, o / p }'
done
