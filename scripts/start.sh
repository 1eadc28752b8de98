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

# Qt wants a private runtime folder; root logins often have none.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  runtime="${TMPDIR:-/tmp}/vrix-runtime-$(id -u)"
  mkdir -p -m 0700 "$runtime" 2>/dev/null || true
  # Use it only when it is ours and closed to others; otherwise take a fresh one.
  if [[ ! -d "$runtime" || ! -O "$runtime" || -L "$runtime" || "$(stat -c %a "$runtime")" != 700 ]]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/vrix-runtime-XXXXXX")
  fi
  export XDG_RUNTIME_DIR="$runtime"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  log="$PWD/build/vrix-xvfb.log"
  echo "No display: Vrix runs under Xvfb (screen 1600x1000), with no window to see."
  echo "Stop it with Ctrl+C. Its output goes to $log"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/src/app/vrix >"$log" 2>&1
fi
exec build/src/app/vrix
