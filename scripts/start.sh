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
scripts/build.sh "${options[@]}" vrix

source scripts/runtime-dir.sh

# The launcher beside the program puts its heap on huge pages before starting it.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  log="$PWD/build/vrix-xvfb.log"
  echo "No display: Vrix runs under Xvfb (screen 1600x1000), with no window to see."
  echo "Stop it with Ctrl+C. Its output goes to $log"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/src/app/vrix-launcher >"$log" 2>&1
fi
exec build/src/app/vrix-launcher
