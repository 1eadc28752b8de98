#!/usr/bin/env bash
# Installs what is missing, builds and starts Vrix.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: starting Vrix under Xvfb."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/src/app/vrix
fi
exec build/src/app/vrix
