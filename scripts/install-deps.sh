#!/usr/bin/env bash
# Installs the Debian 12 packages Vrix needs to build, run and test, then the OpenFOAM solvers
# rebuilt from Debian's source and Vrix's two OpenFOAM plug-in libraries built against it
# (scripts/build-foam-solvers.sh).
# Does nothing when every package and the solvers are already present, so a warm machine starts
# building at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libqt6svg6
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev libglu1-mesa-dev
  libvtk9-dev libopenmpi-dev openmpi-bin libssl-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev libocct-visualization-dev occt-misc
  openfoam openfoam-examples dpkg-dev patch xz-utils bzip2
  ffmpeg xvfb xauth xdotool libgl1-mesa-dri mesa-utils
  libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev
  fonts-dejavu fonts-noto-color-emoji poppler-utils libfftw3-dev
)

here="$(dirname "${BASH_SOURCE[0]}")"
stamp="$here/../build/.packages-present"

install_packages() {
  # dpkg rewrites its status file whenever a package comes or goes: when neither it nor this list
  # changed since a check that found everything, a warm start skips even the query.
  if [[ -f "$stamp" && "$stamp" -nt /var/lib/dpkg/status && "$stamp" -nt "${BASH_SOURCE[0]}" ]]; then
    return 0
  fi

  # One query for all packages: a warm machine pays for a single dpkg-query, not one per package.
  # Packages dpkg has never heard of are left out of its answer and so count as missing.
  declare -A installed=()
  while read -r name status; do
    if [[ "$status" == "install ok installed" ]]; then installed[$name]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

  missing=()
  for p in "${packages[@]}"; do
    [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
  done

  if ((${#missing[@]} == 0)); then
    mkdir -p "$(dirname "$stamp")" && touch "$stamp"
    return 0
  fi

  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install_packages

# The solvers that Debian's build compiles wrongly are rebuilt, and the plug-in libraries built,
# once per OpenFOAM version and recipe. A machine where that fails still gets the rest of the
# program: the script has said what failed, and Vrix then runs Debian's executables and refuses
# what needs the libraries.
"$here/build-foam-solvers.sh" || true
