#!/usr/bin/env bash
# scripts/build-foam-solvers.sh with dpkg, apt and sudo stood in for (they log their calls; apt
# lists two Debian entries and one of another origin, in a one-line sources.list and a deb822
# file, and knows no source package): a warm machine asks neither dpkg nor apt, a fresh checkout
# of the same recipe asks dpkg only, a changed source of the plug-in libraries or a missing
# library builds again, the deb-src twins of exactly the Debian entries are written before
# apt-get update, and a machine where the source cannot be had gets a message, exit status 1,
# its twins taken back, and neither a folder nor a stamp that claims a build.
#   foamsolverssetup.sh <repository>
set -u
repo=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/vrix-foamsolvers-setup.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/stubs" "$root/parts"
# A copy of the script beside a copy of the libraries' sources, as in a checkout, so that a
# source can be changed.
mkdir -p "$root/checkout/scripts" "$root/checkout/src"
cp "$repo/scripts/build-foam-solvers.sh" "$root/checkout/scripts/"
cp -r "$repo/src/foamlibs" "$root/checkout/src/"
script="$root/checkout/scripts/build-foam-solvers.sh"
cat >"$root/sources.list" <<'LIST'
# the machine's own entries
deb [signed-by=/k.gpg] http://mirror.invalid/debian bookworm main
LIST
cat >"$root/extra.sources" <<'SOURCES'
# a paragraph of comments alone

Types: deb
URIs: http://mirror.invalid/other
Suites: other
Components: main

types: deb
# within a stanza
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: /k.gpg
SOURCES
stub() {
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n%s\n' "$1" "$root" "$2" >"$root/stubs/$1"
  chmod +x "$root/stubs/$1"
}
stub dpkg-query 'echo "openfoam 1912.200626-1"'
stub apt-cache 'exit 0'
stub apt-config "echo \"parts='$root/parts/'\""
stub sudo 'exec "$@"'
stub apt-get "case \"\$1 \$2\" in
  'indextargets --format')
    echo 'deb http://mirror.invalid/debian/ bookworm $root/sources.list:2 Debian'
    echo 'deb http://mirror.invalid/debian-security/ bookworm-security $root/extra.sources:2 Debian'
    echo 'deb http://mirror.invalid/other/ other $root/extra.sources:1 Someone Else' ;;
  'update '*) [ -e '$root/at-update' ] || cp -r '$root/parts' '$root/at-update' ;;
  'source '*) exit 1 ;;
esac"

solvers="$root/solvers"
stamp="$solvers/build-stamp"
# The stamp of a build by this recipe: the script's hash, then the hash of each source file of
# the libraries by path, all hashed together.
recipe() {
  { sha256sum "$script" | cut -d' ' -f1
    cd "$root/checkout/src/foamlibs" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
  } | sha256sum | cut -d' ' -f1
}
current="source openfoam 1912.200626-1
recipe sha256 $(recipe)"
apps=(buoyantBoussinesqSimpleFoam buoyantBoussinesqPimpleFoam chtMultiRegionFoam
      chtMultiRegionSimpleFoam interFoam)
libs=(libvrixFan.so libvrixCombustionThermo.so)

# A folder of the five executables and the two libraries with a stamp of the given text and age.
installed() {
  rm -rf "$solvers"
  mkdir -p "$solvers/lib"
  for app in "${apps[@]}"; do printf '#!/bin/sh\n' >"$solvers/$app"; chmod +x "$solvers/$app"; done
  for lib in "${libs[@]}"; do : >"$solvers/lib/$lib"; done
  printf '%s\n' "$1" >"$stamp"
  [[ -z "${2:-}" ]] || touch -d "$2" "$stamp"
}

failed=0
# run <case>: the script with the stand-ins first on PATH; keeps its output, status and the calls
# it made (one a line: tool and arguments).
run() {
  name=$1
  rm -f "$root/calls"
  out=$(PATH="$root/stubs:$PATH" TMPDIR="$root" VRIX_OPENFOAM_SOLVERS="$solvers" "$script" 2>&1)
  status=$?
  calls=$(cat "$root/calls" 2>/dev/null)
}
expect() {
  if ! eval "$1"; then
    echo "foamsolverssetup: $name: not true: $1 (status $status)" >&2
    echo "  calls: ${calls//$'\n'/; }" >&2
    echo "  output: $out" >&2
    failed=1
  fi
}

installed "$current"
run "warm machine"
expect '((status == 0))'
expect '[[ -z "$calls" ]]'

installed "$current" 2000-01-01
run "fresh checkout of the same recipe"
expect '((status == 0))'
expect '[[ "$calls" == "dpkg-query "* && "$calls" != *apt* ]]'
expect '[[ "$stamp" -nt "$script" ]]'

installed "$current"
rm "$solvers/interFoam"
run "an executable missing"
expect '((status == 1))'
expect '[[ "$calls" == *"apt-get update"* ]]'

installed "$current"
rm "$solvers/lib/libvrixFan.so"
run "a library missing"
expect '((status == 1))'
expect '[[ "$calls" == *"apt-get update"* ]]'

# A fresh checkout touches every source of the libraries: the same content is still current.
installed "$current" 2000-01-01
find "$root/checkout/src/foamlibs" -type f -exec touch {} +
run "fresh checkout of the same library sources"
expect '((status == 0))'
expect '[[ "$calls" == "dpkg-query "* && "$calls" != *apt* ]]'

# A library source that changed makes another recipe: the build starts again.
installed "$current"
sleep 1
printf '// changed\n' >>"$root/checkout/src/foamlibs/vrixFan/vrixFanSwirlFvPatchVectorField.C"
run "a library source changed"
expect '((status == 1))'
expect '[[ "$calls" == *"apt-get update"* ]]'
expect '[[ "$(recipe)" != "${current##* }" ]]'

# An upgrade rewrites dpkg's status file after the stamp.
installed "${current/1912.200626-1/1906.191111-1}" 2000-01-01
run "built for another version"
expect '((status == 1))'
expect '[[ ! -e "$solvers" ]]'

rm -rf "$solvers" "$root/at-update"
run "never built"
expect '((status == 1))'
expect '[[ ! -e "$solvers" ]]'
expect '[[ "$(cat "$root/at-update/vrix-deb-src.list")" == "deb-src [signed-by=/k.gpg] http://mirror.invalid/debian bookworm main" ]]'
expect '[[ "$(cat "$root/at-update/vrix-deb-src.sources")" == "Types: deb-src
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: /k.gpg" ]]'
expect '[[ "$out" == *"NOT BUILT: apt knows no source package openfoam 1912.200626-1"* ]]'
expect '[[ "$out" == *"Vrix will run Debian"*"own executables of chtMultiRegionFoam"* ]]'
expect '[[ "$out" == *"Without the libraries libvrixFan and libvrixCombustionThermo"* ]]'

# What the failed runs added to apt's sources is taken back, and their build folders removed.
expect '[[ -z "$(ls "$root/parts")" ]]'
expect '[[ -z "$(ls -d "$root"/vrix-openfoam-build.* 2>/dev/null)" ]]'
exit "$failed"
