#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/configure.sh"
cd "${TESSARO_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)"
