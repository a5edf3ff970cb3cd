#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh                     g++ build in build/ (what CI runs)
#   scripts/test.sh --sanitize          clang, AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --sanitize=thread   clang, ThreadSanitizer, in build-tsan/
# Further arguments go to ctest (for example -R Json); TESSARO_JOBS caps the parallel jobs.
# configure.sh prints how long the build took, ctest how long the tests took ("Total Test time").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=""
case "${1:-}" in
  --sanitize|--sanitize=address) sanitize=address; shift ;;
  --sanitize=thread) sanitize=thread; shift ;;
  --sanitize=*) echo "test.sh: unknown sanitizer '${1#--sanitize=}' (address or thread)" >&2; exit 2 ;;
esac
if [ -n "$sanitize" ]; then
  folder=build-asan
  [ "$sanitize" = thread ] && folder=build-tsan
  export TESSARO_BUILD_DIR="${TESSARO_BUILD_DIR:-$root/$folder}"
  export TESSARO_CMAKE_ARGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARO_SANITIZE=$sanitize -DTESSARO_BUILD_BENCHMARKS=OFF"
fi
bash "$root/scripts/configure.sh"
cd "${TESSARO_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"${TESSARO_JOBS:-$(nproc)}" "$@"
