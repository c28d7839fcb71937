#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang 14 (ASan + UBSan) and runs
# each for a given time, seeded with the shared fixtures and the hand-made seeds.
#
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#   SECONDS_PER_TARGET  default 600; TARGET defaults to every *_fuzz.cpp of tests/fuzz.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (targets at once,
#   default 4), FUZZ_RSS_MB (libFuzzer's -rss_limit_mb, default 2048).
# Per target: corpus in $FUZZ_BUILD_DIR/corpus/<target>, crashes and the log in
# $FUZZ_BUILD_DIR/findings/<target>; a summary line per target at the end.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-4}"
rss="${FUZZ_RSS_MB:-2048}"
fixtures="$root/../shared/fixtures"

if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cd "$root/tests/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZENTILE_FUZZ=ON \
    -DZENTILE_BUILD_BENCH=OFF -DZENTILE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "${FUZZ_BUILD_PARALLEL:-6}" --target "${targets[@]}"

# Hand-made seeds of the document and JSON targets; other targets may bring their own.
seeds="$build/seeds"
rm -rf "$seeds"
python3 "$root/tests/fuzz/make_input_seeds.py" "$seeds"
[ -f "$root/tests/fuzz/make_seeds.py" ] && python3 "$root/tests/fuzz/make_seeds.py" "$seeds" >/dev/null 2>&1 || true

# Fixture folders (and file patterns) that seed a target, and its dictionary.
fixture_seeds() {
    case "$1" in
        pdf_analysis_fuzz) echo "pdf:*" ;;
        usda_reader_fuzz|usd_files_fuzz) echo "usd:*.usda" ;;
        crate_reader_fuzz|usdz_package_fuzz) echo "usd:*.usdc" ;;
        radiance_hdr_fuzz) echo "hdr:*.hdr" ;;
        exr_reader_fuzz) echo "hdr:*.exr" ;;
        obj_readers_fuzz|engine_obj_fuzz) echo "obj:*.obj" ;;
    esac
}
dictionary() {
    case "$1" in
        usda_reader_fuzz|usd_files_fuzz) echo usda.dict ;;
        radiance_hdr_fuzz) echo radiance_hdr.dict ;;
        session_file_fuzz|recent_sessions_fuzz|dcc_paths_fuzz|manifest_fuzz) echo json.dict ;;
        pdf_analysis_fuzz) echo pdf.dict ;;
        *) [ -f "$root/tests/fuzz/${1%_fuzz}.dict" ] && echo "${1%_fuzz}.dict" ;;
    esac
}

run_one() {
    local t="$1"
    local corpus="$build/corpus/$t" findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    [ -d "$seeds/$t" ] && cp -n "$seeds/$t"/* "$corpus"/ 2>/dev/null || true
    local spec
    spec="$(fixture_seeds "$t")"
    if [ -n "$spec" ] && [ -d "$fixtures/${spec%%:*}" ]; then
        find "$fixtures/${spec%%:*}" -maxdepth 1 -type f -name "${spec#*:}" -size -2M -exec cp -n {} "$corpus"/ \; || true
    fi
    local dict_args=()
    local dict
    dict="$(dictionary "$t" || true)"
    [ -n "$dict" ] && [ -f "$root/tests/fuzz/$dict" ] && dict_args=(-dict="$root/tests/fuzz/$dict")
    local status=0
    (cd "$findings" && "$build/bin/$t" "${dict_args[@]}" -max_total_time="$seconds" -rss_limit_mb="$rss" \
        -timeout=60 -max_len=1048576 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" >"$findings/log.txt" 2>&1) || status=$?
    local execs
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/log.txt" | grep -o '[0-9]*$' | tail -1)"
    local found
    found="$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
    echo "$t: ${execs:-?} executions, $found findings, exit $status" >"$findings/summary.txt"
}

running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true
for t in "${targets[@]}"; do
    cat "$build/findings/$t/summary.txt" 2>/dev/null || echo "$t: no run"
done
