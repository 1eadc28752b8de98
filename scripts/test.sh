#!/usr/bin/env bash
# Installs what is missing, builds Vrix with its tests and runs every test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# A first build configures with tests and without benchmarks; a configured build folder only
# has its tests switched on when they are off. The tests and the program itself are built (one
# test starts the program).
options=()
if [[ ! -f build/CMakeCache.txt ]]; then
  options=(-DVRIX_BUILD_TESTS=ON -DVRIX_BUILD_BENCH=OFF)
elif ! grep -q '^VRIX_BUILD_TESTS:BOOL=ON$' build/CMakeCache.txt; then
  options=(-DVRIX_BUILD_TESTS=ON)
fi
scripts/build.sh "${options[@]}" vrix_tests vrix

source scripts/runtime-dir.sh
jobs=$(nproc)
log="$PWD/build/ctest.log"
cd build
# ctest's progress lines (and the output of any test that fails) as they come, and all of it
# in the log. Display tests start an X server each (tests/support/privatedisplay.sh).
set +e
ctest -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# ctest's summary above ends with the list of the tests that failed.
echo "Full log: $log"
exit "$status"
