#!/usr/bin/env bash
# Installs what is missing, builds the program (no tests, no benchmarks) and starts Vrix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# A first build configures without tests and benchmarks; a build folder that is already
# configured keeps its options (a developer's tests stay configured), and only the program is
# built either way.
options=()
if [[ ! -f build/CMakeCache.txt ]]; then
  options=(-DVRIX_BUILD_TESTS=OFF -DVRIX_BUILD_BENCH=OFF)
fi
# Even a build with nothing to do costs a second on a busy machine (ninja re-checks the source
# globs), so a start skips it when no file the program is built from, and no folder holding them
# (a file added, removed or renamed), changed since the last build this script made.
stamp=build/.program-built
inputs=(src resources cmake CMakeLists.txt)
if [[ ${#options[@]} -eq 0 && -f "$stamp" && -x build/src/app/vrix && -x build/src/app/vrix-launcher &&
      -z "$(find "${inputs[@]}" -newer "$stamp" -print -quit 2>/dev/null)" ]]; then
  :
else
  # Stamped with the time the build began: a file saved while it runs is built on the next start.
  mkdir -p build && touch "$stamp.new"
  scripts/build.sh "${options[@]}" vrix
  mv -f "$stamp.new" "$stamp"
fi

source scripts/runtime-dir.sh

# The launcher beside the program puts its heap on huge pages before starting it.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  log="$PWD/build/vrix-xvfb.log"
  echo "No display: Vrix runs under Xvfb (screen 1600x1000), with no window to see."
  echo "Stop it with Ctrl+C. Its output goes to $log"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/src/app/vrix-launcher >"$log" 2>&1
fi
exec build/src/app/vrix-launcher
