#!/usr/bin/env bash
# Configures and builds Vrix (Release, Ninja) into ./build.
#   scripts/build.sh [-D<option>=<value> ...] [target ...]
# -D options go to cmake; other arguments name the targets to build (default: all).
# The configure step runs only when build/ is not configured yet or when options are given: a
# configured build folder re-runs cmake by itself when a CMakeLists.txt changes.
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
targets=()
for arg in "$@"; do
  if [[ "$arg" == -D* ]]; then options+=("$arg"); else targets+=("$arg"); fi
done

if [[ ! -f build/build.ninja || ! -f build/CMakeCache.txt || ${#options[@]} -gt 0 ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
fi
# Ninja directly: one process fewer than `cmake --build` on every start. It honours the same
# parallel level.
jobs=()
if [[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]]; then jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL"); fi
ninja -C build "${jobs[@]}" "${targets[@]}"
