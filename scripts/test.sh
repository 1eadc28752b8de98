#!/usr/bin/env bash
# Installs what is missing, builds Vrix with its tests and runs every test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DVRIX_BUILD_TESTS=ON
jobs=$(nproc)
cd build
set +e
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest -j "$jobs" --output-on-failure --timeout 600 >ctest.log 2>&1
status=$?
set -e
# The failures with their output, then ctest's summary.
sed -n '/^[0-9]*% tests passed/,$p' ctest.log
if [[ $status -ne 0 ]]; then
  grep -E "\*\*\*Failed|\*\*\*Timeout|Exception|Not Run" ctest.log | head -50
fi
exit $status
