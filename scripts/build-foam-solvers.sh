#!/usr/bin/env bash
# Rebuilds the five OpenFOAM solvers Vrix runs that call fvc::reconstruct, from Debian's own
# source of the installed OpenFOAM, with -D__restrict__= and linked against Debian's libraries,
# and builds the two OpenFOAM plug-in libraries of Vrix from src/foamlibs against the same
# source and libraries: libvrixFan (the fan condition vrixFanSwirl) and libvrixCombustionThermo
# (the one-step reacting mixture the eddy dissipation model needs, for every gas thermophysics
# the material dialog offers).
#
# Why the solvers: the list-loop macros of OpenFOAM's ListLoopM.H declare their pointers
# __restrict__, and fvc::reconstruct's tensor-dot-vector reuses its input as its result; the
# compiled loop then reads components it has already overwritten, and the velocity comes out
# wrong on every cell that is not an axis-aligned box. That template code is compiled into each
# executable, so no library can be swapped: the executables themselves are rebuilt, once per
# package version and build recipe.
#
# The executables go to $VRIX_OPENFOAM_SOLVERS (default /usr/local/libexec/vrix-openfoam), where the
# program looks for them, and the libraries to the folder lib in it; a stamp there names the
# source version and the hash of this script and of the libraries' sources. Needs root for apt
# (sudo otherwise). When the source cannot be had or does not build, this says what failed and
# exits 1, and Vrix runs Debian's executables of these five, without the two libraries.
set -euo pipefail

script="${BASH_SOURCE[0]}"
dest="${VRIX_OPENFOAM_SOLVERS:-/usr/local/libexec/vrix-openfoam}"
dest="${dest%/}"
stamp="$dest/build-stamp"
# The plug-in libraries' sources in this checkout, one wmake library folder each.
lib_src="$(dirname "$script")/../src/foamlibs"

apps=(chtMultiRegionFoam interFoam chtMultiRegionSimpleFoam
      buoyantBoussinesqPimpleFoam buoyantBoussinesqSimpleFoam)
libs=(vrixCombustionThermo vrixFan)
# Longest compile first, so that on few cores the last one to start is a short one.
targets=(chtMultiRegionFoam interFoam chtMultiRegionSimpleFoam vrixCombustionThermo
         buoyantBoussinesqPimpleFoam buoyantBoussinesqSimpleFoam vrixFan)
declare -A app_dir=(
  [chtMultiRegionFoam]=applications/solvers/heatTransfer/chtMultiRegionFoam
  [chtMultiRegionSimpleFoam]=applications/solvers/heatTransfer/chtMultiRegionFoam/chtMultiRegionSimpleFoam
  [interFoam]=applications/solvers/multiphase/interFoam
  [buoyantBoussinesqPimpleFoam]=applications/solvers/heatTransfer/buoyantBoussinesqPimpleFoam
  [buoyantBoussinesqSimpleFoam]=applications/solvers/heatTransfer/buoyantBoussinesqSimpleFoam
)

# Whether all five executables and both libraries are in place.
all_installed() {
  local app lib
  for app in "${apps[@]}"; do [[ -x "$dest/$app" ]] || return 1; done
  for lib in "${libs[@]}"; do [[ -f "$dest/lib/lib$lib.so" ]] || return 1; done
}

# A warm machine: nothing was installed or removed since the stamp was written (dpkg rewrites its
# status file whenever a package comes or goes) and neither this recipe nor a source of the
# libraries changed either.
warm=1
all_installed || warm=0
if ((warm)) && [[ -f "$stamp" && "$stamp" -nt /var/lib/dpkg/status && "$stamp" -nt "$script" &&
                  -d "$lib_src" && -z "$(find "$lib_src" -newer "$stamp" -print -quit)" ]]; then
  exit 0
fi

# The folders whose headers the five and the two libraries include (the -I folders of their
# Make/options, with OpenFOAM's own two): each gets its lnInclude folder. transportModels is
# unpacked whole because the solvers also include it directly.
src_dirs=(
  OpenFOAM OSspecific/POSIX finiteVolume meshTools sampling dynamicFvMesh ODE combustionModels
  TurbulenceModels/turbulenceModels TurbulenceModels/incompressible TurbulenceModels/compressible
  transportModels/incompressible transportModels/compressible transportModels/interfaceProperties
  transportModels/twoPhaseMixture transportModels/immiscibleIncompressibleTwoPhaseMixture
  thermophysicalModels/basic thermophysicalModels/specie thermophysicalModels/reactionThermo
  thermophysicalModels/solidThermo thermophysicalModels/chemistryModel thermophysicalModels/radiation
  regionModels/regionModel
)

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

say() { printf 'OpenFOAM solvers: %s\n' "$*"; }

# What failed, and what that means for the program; the log's end when there is one.
fail() {
  {
    say "NOT BUILT: $1."
    if [[ -n "${2:-}" && -s "$2" ]]; then
      echo "---- last lines of its output:"
      tail -n 30 "$2"
      echo "----"
    fi
    echo "Vrix will run Debian's own executables of ${apps[*]}."
    echo "Their velocity is wrong on meshes whose cells are not axis-aligned boxes, where they may"
    echo "diverge. Without the libraries libvrixFan and libvrixCombustionThermo, the setup check"
    echo "refuses fans with a swirl angle and turbulent combustion. Run $script again once this is"
    echo "fixed."
  } >&2
  exit 1
}

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
seconds_since() { local d=$(($(now_ms) - $1)); printf '%d.%d s' $((d / 1000)) $((d % 1000 / 100)); }

timed() { printf '  %-58s %s\n' "$1" "$2"; }

# Runs one step with its output in a log, and prints how long it took.
step() {
  local what=$1 log; shift
  log="$work/logs/step-$((++step_no)).log"
  last_log=$log
  printf '  %-58s' "$what"
  local start; start=$(now_ms)
  if "$@" >"$log" 2>&1; then
    echo " $(seconds_since "$start")"
  else
    echo " failed"
    fail "$what" "$log"
  fi
}

read -r src_pkg src_ver < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libopenfoam 2>/dev/null) ||
  fail "no installed libopenfoam package to build against"
[[ -d "$lib_src" ]] || fail "the sources of the plug-in libraries are not in $lib_src"
# The recipe: this script and every file of the libraries' sources, by path and content.
recipe=$({ sha256sum "$script" | cut -d' ' -f1
           cd "$lib_src" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
         } | sha256sum | cut -d' ' -f1)
expected=$(printf 'source %s %s\nrecipe sha256 %s\n' "$src_pkg" "$src_ver" "$recipe")

current() { [[ -f "$stamp" && "$(cat "$stamp")" == "$expected" ]] && ((warm)); }
if current; then
  # Something else changed dpkg's status, or this file is a fresh checkout of the same recipe.
  touch "$stamp" 2>/dev/null || true
  exit 0
fi

# Two set-ups started at once (start.sh and test.sh) build once: the second waits, then finds
# the stamp. Read access is enough for the lock, so another user's lock file serves as well.
lock="${TMPDIR:-/tmp}/vrix-openfoam-solvers.lock"
[[ -e "$lock" ]] || : >"$lock"
exec 9<"$lock"
flock 9
total_start=$(now_ms)
warm=1
all_installed || warm=0
if current; then exit 0; fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vrix-openfoam-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs" "$work/download" "$work/tree" "$work/bin" "$work/lib"
step_no=0
say "building ${apps[*]}, lib${libs[0]} and lib${libs[1]} from Debian's source" \
    "$src_pkg $src_ver into $dest"

# The destination's folder is the caller's own when it can write there, root's otherwise.
dest_parent=$(dirname "$dest")
as_owner=()
if ! { mkdir -p "$dest_parent" 2>/dev/null && [[ -w "$dest_parent" ]]; }; then as_owner=($SUDO); fi

# Executables and libraries built for another OpenFOAM version do not match the installed
# libraries: they go now, so that a failed build leaves Debian's executables in use rather than
# mismatched ones.
if [[ -d "$dest" ]] && ! grep -qxF "source $src_pkg $src_ver" "$stamp" 2>/dev/null; then
  step "removing the solvers built for another version" "${as_owner[@]}" rm -rf "$dest"
fi

# --- Debian's source package ----------------------------------------------------------------

source_known() {
  apt-cache showsrc --only-source "$src_pkg" 2>/dev/null | grep -qxF "Version: $src_ver"
}

# deb-src twins of the machine's own Debian entries that have none yet, as apt read them (so both
# one-line sources.list entries and deb822 .sources stanzas, with their options such as
# Signed-By, which must match between the twins). A stanza is copied whole with its Types set to
# deb-src, a one-line entry with its leading "deb" made "deb-src".
write_source_entries() {
  local parts targets entries file n stanzas="" lines=""
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
  # The origin is known from a release file already fetched; a deb-src entry counts as soon as it
  # is configured. The origin comes last: it is the one field that may hold spaces.
  targets=$(apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(SOURCESENTRY) $(ORIGIN)' \
              'Target-Of: deb'
            apt-get indextargets --no-release-info --format 'deb-src $(REPO_URI) $(RELEASE)' \
              'Target-Of: deb-src')
  debian_entries=$(awk '$1 == "deb" && $5 == "Debian"' <<<"$targets" | wc -l)
  entries=$(awk '$1 == "deb-src" { twin[$2 " " $3] = 1 }
                 $1 == "deb" && $5 == "Debian" { want[$2 " " $3] = $4 }
                 END { for (k in want) if (!(k in twin)) print want[k] }' <<<"$targets" | sort -u)
  if [[ -z "$entries" ]]; then
    echo "every one of the $debian_entries Debian package indexes has its deb-src twin"
    return 0
  fi
  while IFS= read -r entry; do
    file=${entry%:*} n=${entry##*:}
    if [[ "$file" == *.sources ]]; then
      # apt numbers the stanzas it reads, comment lines left out.
      stanzas+=$'\n'$(awk -v want="$n" '
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { if (open) { count++; open = 0 } next }
        { open = 1 }
        count + 1 == want { if (tolower($0) ~ /^types:/) print "Types: deb-src"; else print }
      ' "$file")$'\n'
    else
      lines+=$(sed -n "${n}s/^\([[:space:]]*\)deb\([[:space:]]\)/\1deb-src\2/p" "$file")$'\n'
    fi
  done <<<"$entries"
  # Added to what an earlier run wrote, which apt already counts.
  echo "deb-src entries added:"
  if [[ -n "$stanzas" ]]; then
    if [[ ! -s "${parts}vrix-deb-src.sources" ]]; then stanzas=${stanzas#$'\n'}; fi
    printf '%s' "$stanzas" | $SUDO tee -a "${parts}vrix-deb-src.sources"
  fi
  if [[ -n "$lines" ]]; then
    printf '%s' "$lines" | $SUDO tee -a "${parts}vrix-deb-src.list"
  fi
}

remove_source_entries() {
  local parts
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d)"
  $SUDO rm -f "${parts}vrix-deb-src.sources" "${parts}vrix-deb-src.list"
}

# Whether the update worked is judged by what apt then knows: an unrelated failing entry makes
# apt-get update fail as well.
update_lists() { $SUDO apt-get update -q || true; }

lookup_start=$(now_ms)
if source_known; then
  timed "apt knows the source" "$(seconds_since "$lookup_start")"
else
  timed "apt does not know the source yet" "$(seconds_since "$lookup_start")"
  if [[ -n "$SUDO" ]] && ! command -v sudo >/dev/null; then
    fail "apt needs root to add a deb-src entry and update its lists, and sudo is not installed"
  fi
  step "adding deb-src twins of the machine's Debian entries" write_source_entries
  if ((debian_entries == 0)); then
    # apt tells Debian's entries by their release files, which these lists do not hold yet.
    step "apt-get update (to read the release files)" update_lists
    step "adding deb-src twins of the machine's Debian entries" write_source_entries
  fi
  step "apt-get update" update_lists
  if ! source_known; then
    # An entry that serves nothing would only make later apt-get updates fail.
    remove_source_entries
    fail "apt knows no source package $src_pkg $src_ver after apt-get update (no network, or no deb-src entry that serves it)" "$last_log"
  fi
fi

# apt hands downloads to its unprivileged user, who cannot write into root's private folder.
sandbox=()
if [[ $(id -u) -eq 0 ]]; then sandbox=(-o APT::Sandbox::User=root); fi
step "downloading $src_pkg $src_ver" \
  bash -c 'cd "$1" && shift && apt-get source --download-only --only-source "$@"' _ \
  "$work/download" "${sandbox[@]}" "$src_pkg=$src_ver"

# --- Only what the five and the libraries need ---------------------------------------------------

orig=$(compgen -G "$work/download/*.orig.tar.*" | head -n 1) || fail "the download has no upstream tarball"
debian=$(compgen -G "$work/download/*.debian.tar.*" | head -n 1) || fail "the download has no Debian tarball"
# tar takes a folder whole, and reports a folder inside one already named as not found: only
# the outermost of nested folders is named.
members=()
while read -r path; do
  for kept in "${members[@]}"; do [[ "$path/" == "${kept#\*/}/"* ]] && continue 2; done
  members+=("*/$path")
done < <(printf '%s\n' wmake src/transportModels applications/solvers/multiphase/VoF \
           "${src_dirs[@]/#/src/}" "${app_dir[@]}" | LC_ALL=C sort)
# Solvers that live inside the folders of those five, and are not built.
excluded=('*/interFoam/overInterDyMFoam' '*/interFoam/interMixingFoam'
          '*/chtMultiRegionFoam/chtMultiRegionTwoPhaseEulerFoam')
step "unpacking wmake, ${#src_dirs[@]} library folders and the solvers" \
  tar -xf "$orig" -C "$work/tree" --strip-components=1 --wildcards --no-wildcards-match-slash \
  "${excluded[@]/#/--exclude=}" "${members[@]}"

# Debian's patches make wmake take the compiler flags from dpkg-buildflags, as Debian's build did.
apply_patches() {
  tar -xf "$debian" -C "$work" debian/patches
  local p
  while read -r p _; do
    [[ -z "$p" || "$p" == \#* ]] && continue
    echo "$p"
    patch -d "$work/tree" -p1 --forward --batch <"$work/debian/patches/$p"
  done <"$work/debian/patches/series"
}
step "applying Debian's patches" apply_patches

# --- Build ------------------------------------------------------------------------------------

# Debian's build environment (debian/rules), and nothing from the caller's: a sourced OpenFOAM
# environment, MAKEFLAGS or flags meant for another build would change what is compiled. The
# tree's own lib folder does not exist and the plug-ins name no other, so every -l resolves to
# Debian's libraries in /usr/lib.
tree="$work/tree"
buildenv=(env -i
  PATH="$tree/wmake:/usr/bin:/bin" HOME="$work" LANG=C.UTF-8
  WM_PROJECT=OpenFOAM WM_PROJECT_DIR="$tree" WM_DIR="$tree/wmake"
  WM_ARCH=linux64 WM_COMPILER=Gcc WM_COMPILER_TYPE=system WM_COMPILE_OPTION=Opt
  WM_OPTIONS=linux64Gcc WM_PRECISION_OPTION=DP WM_LABEL_SIZE=32 WM_LABEL_OPTION=Int32
  WM_MPLIB=SYSTEMOPENMPI FOAM_MPI=openmpi-system MPI_ARCH_PATH=/usr/include/openmpi
  FOAM_SRC="$tree/src" FOAM_APP="$tree/applications" FOAM_SOLVERS="$tree/applications/solvers"
  FOAM_APPBIN="$work/bin" FOAM_USER_APPBIN="$work/bin"
  FOAM_LIBBIN="$tree/platforms/linux64Gcc/lib" FOAM_USER_LIBBIN="$work/lib"
  DEB_BUILD_MAINT_OPTIONS=hardening=+all
  FOAM_EXTRA_CXXFLAGS=-D__restrict__=
)

# wmake's dependency scanner; its parser generator (lemon) serves only libraries' grammars.
step "building wmake's dependency scanner" \
  "${buildenv[@]}" make -C "$tree/wmake/src" "$tree/platforms/tools/linux64Gcc/wmkdepend"

# The same links wmakeLnInclude makes (the same find), with one ln per batch of files instead of
# one per file: about 4,600 links, which take minutes on a busy machine when each is a process.
make_lninclude() {
  local d
  for d in "${src_dirs[@]}"; do
    mkdir "$tree/src/$d/lnInclude"
    (cd "$tree/src/$d/lnInclude" &&
       find .. \( -name lnInclude -o -name Make -o -name config -o -name noLink \) -prune \
         -o \( -name '*.[CHch]' -o -name '*.cc' -o -name '*.hh' -o -name '*.[ch]xx' \
               -o -name '*.[ch]pp' -o -name '*.type' \) -exec ln -s -t . {} +)
  done
}
step "linking the headers of ${#src_dirs[@]} library folders" make_lninclude

# The libraries' sources, each a wmake library folder of its own in the tree.
copy_libraries() {
  mkdir "$tree/vrix"
  local lib
  for lib in "${libs[@]}"; do cp -r "$lib_src/$lib" "$tree/vrix/$lib"; done
}
step "copying the sources of the two libraries" copy_libraries

# Each compile takes up to about 1.1 GB: as many side by side as there are cores for this process
# and memory for them.
cores=$(nproc)
mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
jobs=$((mem_kb / 1200000))
((jobs > cores)) && jobs=$cores
((jobs > ${#targets[@]})) && jobs=${#targets[@]}
((jobs < 1)) && jobs=1

is_library() { [[ " ${libs[*]} " == *" $1 "* ]]; }
# What a finished compile leaves.
built() {
  if is_library "$1"; then [[ -f "$work/lib/lib$1.so" ]]; else [[ -x "$work/bin/$1" ]]; fi
}

echo "  compiling the five solvers and the two libraries, $jobs at a time ($cores cores," \
     "$((mem_kb / 1048576)) GiB available):"
compile_start=$(now_ms)
declare -A pid_target=() target_start=()
failed=""
running=0
finish_one() {
  local pid status=0
  wait -n -p pid || status=$?
  running=$((running - 1))
  local target=${pid_target[$pid]}
  if ((status == 0)) && built "$target"; then
    timed "  $target" "$(seconds_since "${target_start[$target]}")"
  else
    timed "  $target" "failed"
    [[ -n "$failed" ]] || failed=$target
  fi
}
for target in "${targets[@]}"; do
  ((running < jobs)) || finish_one
  [[ -z "$failed" ]] || break
  target_start[$target]=$(now_ms)
  if is_library "$target"; then
    (cd "$tree/vrix/$target" && exec "${buildenv[@]}" wmake libso)
  else
    (cd "$tree/${app_dir[$target]}" && exec "${buildenv[@]}" wmake)
  fi >"$work/logs/$target.log" 2>&1 &
  pid_target[$!]=$target
  running=$((running + 1))
done
while ((running > 0)); do finish_one; done
[[ -z "$failed" ]] || fail "compiling $failed" "$work/logs/$failed.log"
timed "compiled" "$(seconds_since "$compile_start")"

# Each executable must find every library it names, and start; each library must find every
# library and symbol it needs (what a solver's dlopen of it would miss).
check_builds() {
  local app lib
  for app in "${apps[@]}"; do
    strip "$work/bin/$app"
    if ldd "$work/bin/$app" | grep 'not found'; then
      echo "$app: libraries not found"
      return 1
    fi
    (cd "$work" && WM_PROJECT_DIR=/usr/share/openfoam "$work/bin/$app" -help >/dev/null) ||
      { echo "$app does not start"; return 1; }
  done
  for lib in "${libs[@]}"; do
    strip --strip-unneeded "$work/lib/lib$lib.so"
    if ldd -r "$work/lib/lib$lib.so" 2>&1 | grep -E 'not found|undefined symbol'; then
      echo "lib$lib: libraries or symbols not found"
      return 1
    fi
  done
}
step "stripping and checking the executables and libraries" check_builds

# --- Install ------------------------------------------------------------------------------------

# Built aside in the destination's parent and renamed into place, the stamp written last, so no
# half-filled folder ever stands under the destination's name.
install_solvers() {
  local name new old
  name=$(basename "$dest")
  "${as_owner[@]}" mkdir -p "$dest_parent"
  # What an interrupted install left aside (the lock keeps other runs out of here).
  "${as_owner[@]}" rm -rf "$dest_parent/.$name.new."* "$dest_parent/.$name.old."*
  new=$("${as_owner[@]}" mktemp -d "$dest_parent/.$name.new.XXXXXX")
  "${as_owner[@]}" cp "${apps[@]/#/$work/bin/}" "$new/"
  "${as_owner[@]}" mkdir -m 755 "$new/lib"
  "${as_owner[@]}" cp "$work"/lib/lib*.so "$new/lib/"
  printf '%s\n' "$expected" | "${as_owner[@]}" tee "$new/build-stamp" >/dev/null
  "${as_owner[@]}" chmod 755 "$new"
  old="$dest_parent/.$name.old.$$"
  if [[ -e "$dest" ]]; then "${as_owner[@]}" mv -T "$dest" "$old"; fi
  "${as_owner[@]}" mv -T "$new" "$dest"
  "${as_owner[@]}" rm -rf "$old"
  ls -l "$dest" "$dest/lib"
}
step "installing into $dest" install_solvers
# The 45 MB download and the unpacked tree serve no later run: a new version brings a new source.
step "removing the download and the build tree" rm -rf "$work"
say "built in $(seconds_since "$total_start"), into $dest"
