#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: dependencies, then configure and build into build/
# (or TESSARO_BUILD_DIR, with the extra CMake arguments of TESSARO_CMAKE_ARGS).
#   scripts/configure.sh                 builds everything (tests and benchmarks too)
#   scripts/configure.sh TARGET...       builds only those targets and what they need
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="${TESSARO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TESSARO_CMAKE_ARGS:-} > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
# What the build trusts for software updates, where whoever builds a release sees it.
grep -h "Software update trusts" "$build.configure.log" || true
targets=()
for target in "$@"; do targets+=(--target "$target"); done
started=$SECONDS
cmake --build "$build" -j"${TESSARO_JOBS:-$(nproc)}" "${targets[@]}"
echo "configure.sh: build took $((SECONDS - started)) s"
