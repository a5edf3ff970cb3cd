#!/usr/bin/env bash
# Installs what is missing, builds the program and what it loads (the target "tessaro-program":
# no tests, no benchmarks; scripts/test.sh builds everything) and starts it. Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY) it starts the program offscreen in the background;
# the program then prints where its control surface listens. Run from the build tree, the program
# does not add itself to the desktop's login (autostart) unless "Open automatically at login" is
# ticked in Preferences; the installed program does so by default.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/configure.sh" tessaro-program
build="${TESSARO_BUILD_DIR:-$root/build}"
app="$build/src/app/Tessaro"
if [ ! -x "$app" ]; then
  echo "The program was not built: $app is missing." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  exec "$app" --run-in-background "$@"
fi
exec "$app" "$@"
