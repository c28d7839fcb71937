#!/usr/bin/env bash
# Installs the packages, builds and starts Zentile.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" -DZENTILE_BUILD_TESTS=OFF -DZENTILE_BUILD_BENCH=OFF
exec "${ZENTILE_BUILD_DIR:-$root/build}/bin/Zentile" "$@"
