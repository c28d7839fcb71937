#!/usr/bin/env bash
# Installs the packages, builds and runs every test suite: the plain build, then
# the AddressSanitizer + UndefinedBehaviorSanitizer build. Suites labelled gui
# run under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --tests

# The core library stays free of widgets and OpenGL.
if grep -rnE 'QtWidgets|QOpenGL|<GL/|<QWidget|<QPixmap' "$root/src/core"; then
    echo "src/core must not include widget or OpenGL headers" >&2
    exit 1
fi

# Core reaches the engine through its public C header only.
if grep -rnE '#include "nodrix_' "$root/src/core"; then
    echo "src/core must include only the engine's public header nodrix.h" >&2
    exit 1
fi

# No folder of src/ includes a folder that includes it back.
if ! python3 "$root/tools/include_graph.py" --cycles-only "$root/src"; then
    echo "src/ has a folder include cycle (tools/include_graph.py prints the graph)" >&2
    exit 1
fi

# Every C and C++ file follows .clang-format (tools/format-check.sh --fix formats them).
if ! bash "$root/tools/format-check.sh"; then
    echo "files above differ from .clang-format (run tools/format-check.sh --fix)" >&2
    exit 1
fi

# The real readers of what we write (MaterialX, tinyusdz), pinned in package-lock.json.
if [ -f "$root/tests/validators/package.json" ]; then
    (cd "$root/tests/validators" && npm ci --no-audit --no-fund --loglevel=error)
fi

run_suite() {
    local build="$1"; shift
    ZENTILE_BUILD_DIR="$build" bash "$root/scripts/build.sh" "$@"
    # Xvfb for the whole run: the gui suite needs it, the others ignore it.
    # -noreset: by default the server resets whenever its last client leaves, and a
    # test process that connects during that reset is refused ("could not connect to
    # display"), which happens often with many short gui tests in parallel.
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
    # The engine's suites and callers once more with the library hidden, so every
    # fallback path runs too.
    ZENTILE_ENGINE_HIDDEN=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900 \
        -R 'Engine|Nodrix|Clip|Manifest|UvRemap|BoxUnwrap'
}

run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTILE_STRICT=ON
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZENTILE_SANITIZE=address -DZENTILE_BUILD_BENCH=OFF

# ThreadSanitizer: the export on the worker thread while the GUI thread renders
# from the same document, the page scan digesting images on several threads,
# the box unwrap reading and writing its OBJ in chunks on several threads, page renders
# drawn from one recording on several threads onto canvases filled on workers, and group
# masks whose members render on worker threads (also the previews the window renders
# off its GUI thread), the member cache shared by the mask sites, the member files
# written in the background, the operations' buffer pools, the one parallel-for, the
# image operations and mask canvases in row bands, and the Radiance reader's chunks.
# Only those tests run in this build (Xvfb because test discovery lists the gui suites
# too).
ZENTILE_BUILD_DIR="$root/build-tsan" bash "$root/scripts/build.sh" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTILE_SANITIZE=thread -DZENTILE_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$root/tests/tsan.supp" \
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 900 -R 'PbrExportConcurrency|MemberCacheThreads|MaskCanvasThreads|ImageOps|MemberFileWriter|OperationBuffers|PageRecording|PageCanvas|UvRemapChunks|GroupMaskThreads|ParallelFor|ForEachRowBand|ParallelInOrder|RadianceHdr|RadianceDecodeEquivalence|BoxUnwrapRemapper|OffGuiThread'
