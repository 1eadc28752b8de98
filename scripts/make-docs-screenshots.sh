#!/usr/bin/env bash
# Remakes the README's screenshots, docs/geometry.png ... docs/result.png: builds the laminar
# duct end-to-end test and runs it under Xvfb on a screen of its own (1600x1000). With
# VRIX_DOCS_SHOTS naming a folder the test saves a picture of the whole main window there at each
# stage, so the pictures always show the program as it is. Needs OpenFOAM; takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The test needs the test targets; a build folder that has them keeps its other options.
options=()
if ! grep -qs '^VRIX_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt; then
  options=(-DVRIX_BUILD_TESTS=ON)
fi
scripts/build.sh "${options[@]}" vrix_e2e_duct_tests

source scripts/runtime-dir.sh
docs="$PWD/docs"
mkdir -p "$docs"
# Old pictures go first: a run that stops early must not leave them looking current.
rm -f "$docs"/{geometry,mesh,setup,solution,result}.png
# ctest runs it as every display test runs: a private home and an X server of its own.
VRIX_DOCS_SHOTS="$docs" ctest --test-dir build -R '^LaminarDuct\.' --output-on-failure

for stage in geometry mesh setup solution result; do
  if [[ ! -s "$docs/$stage.png" ]]; then
    echo "docs/$stage.png was not written" >&2
    exit 1
  fi
done
ls -l "$docs"/{geometry,mesh,setup,solution,result}.png
