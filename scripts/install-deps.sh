#!/usr/bin/env bash
# Installs what Zentile needs on Debian 12. With --tests, also what the test
# suites need (Xvfb, Blender, Node for the MaterialX and USD readers, xmllint,
# clang-format for tools/format-check.sh);
# with --bench, PyMuPDF and Pillow for the analysis and Lanczos benchmarks' references.
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

PKGS=(g++ cmake ninja-build pkg-config
      qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins
      libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev
      libfreetype-dev libharfbuzz-dev libbrotli-dev zlib1g-dev liblz4-dev
      nlohmann-json3-dev libgl-dev libglu1-mesa-dev libopenexr-dev libgl1-mesa-dri
      fonts-noto-color-emoji fonts-symbola)
if [ "${1:-}" = "--bench" ]; then
    PKGS+=(python3-fitz python3-pil)
fi
if [ "${1:-}" = "--tests" ]; then
    PKGS+=(libgtest-dev xvfb xauth libxcb1-dev libxml2-utils blender python3 clang-format-14)
fi

missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${1:-}" = "--tests" ] && ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
