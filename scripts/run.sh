#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the GUI program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/configure.sh"
build="${TESSARO_BUILD_DIR:-$root/build}"
app="$build/src/app/Tessaro"
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "The GUI program is not built yet. Deliverables built:"
for d in bundles/TessaroVirtualAudio.driver plugins/Loopkeep.component plugins/Loopkeep.vst3; do
  [ -e "$build/$d" ] && echo "  $d"
done
echo "Libraries built:"
find "$build/src" "$build/platform" -maxdepth 2 -name '*.a' -printf '  %P\n' 2>/dev/null | sort
