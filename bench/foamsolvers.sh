#!/usr/bin/env bash
# Time per iteration (time step) of the five OpenFOAM solvers that scripts/build-foam-solvers.sh
# rebuilds with -D__restrict__=, against Debian's own executables of the same solvers, on
# OpenFOAM's tutorial cases (openfoam-examples) whose meshes blockMesh makes of boxes, their points
# rounded to 1e-12 m so that every cell is an exact axis-aligned box. There fvc::reconstruct is
# right in both, both must write the same fields, and the rebuilt one should cost no more than
# Debian's (within 5 %).
#
#   bench/foamsolvers.sh [pairs] [solver ...]
#
# pairs: 5 per solver. A pair is one run of each executable, back to back, each in a fresh copy
# of the prepared case; which one goes first alternates from pair to pair. solver: any of the five
# (default all):
#   buoyantBoussinesqSimpleFoam  hotRoom, 300 iterations
#   buoyantBoussinesqPimpleFoam  hotRoom, 300 time steps
#   interFoam                    damBreak (laminar), the whole second (about 490 time steps)
#   chtMultiRegionFoam           multiRegionHeater, to 8 s (about 270 time steps)
#   chtMultiRegionSimpleFoam     multiRegionHeaterRadiation, 300 iterations
# Each run takes some seconds.
# The time of a step is the solver's own CPU time (its ExecutionTime) from the end of the first
# step to the end of the last, over the steps between, so that start-up and reading the mesh are
# left out. Prints, per solver, the median (min-max) time per step of each, the median (min-max)
# of the pairs' ratios rebuilt/Debian, and whether the two runs of the last pair wrote the same
# fields (written with 17 digits: "identical", or the largest relative difference and where).
# The rebuilt executables are taken from $VRIX_OPENFOAM_SOLVERS (default
# /usr/local/libexec/vrix-openfoam), Debian's from /usr/bin. Both run with the allocator settings
# the program gives every OpenFOAM run (kFoamMallocTunables, src/platform/openfoam.h) unless
# GLIBC_TUNABLES is set. GLIBC_TUNABLES= (empty) runs them with glibc's defaults, under which the
# rebuilt buoyantBoussinesqSimpleFoam faults in half as many pages again as Debian's and takes
# about 12 % longer; one built the same way with __restrict__ kept does the same, so that comes
# from the compiler's version, not from the change. Pin it (taskset -c 2 ...) for steadier
# figures. The work folder (/tmp/vrix-foamsolvers.*) goes at the end unless
# VRIX_FOAMSOLVERS_KEEP=1.
set -euo pipefail
pairs=${1:-5}
shift || true
solvers=("$@")
if ((${#solvers[@]} == 0)); then
  solvers=(buoyantBoussinesqSimpleFoam buoyantBoussinesqPimpleFoam interFoam chtMultiRegionFoam
           chtMultiRegionSimpleFoam)
fi
rebuilt=${VRIX_OPENFOAM_SOLVERS:-/usr/local/libexec/vrix-openfoam}
examples=/usr/share/doc/openfoam-examples/examples
export WM_PROJECT_DIR=/usr/share/openfoam
export GLIBC_TUNABLES=${GLIBC_TUNABLES-glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=268435456}

declare -A tutorial=(
  [buoyantBoussinesqSimpleFoam]=heatTransfer/buoyantBoussinesqSimpleFoam/hotRoom
  [buoyantBoussinesqPimpleFoam]=heatTransfer/buoyantBoussinesqPimpleFoam/hotRoom
  [interFoam]=multiphase/interFoam/laminar/damBreak/damBreak
  [chtMultiRegionFoam]=heatTransfer/chtMultiRegionFoam/multiRegionHeater
  [chtMultiRegionSimpleFoam]=heatTransfer/chtMultiRegionSimpleFoam/multiRegionHeaterRadiation
)
# The end of the shortened run, written there and only there (writeControl writeInterval).
declare -A shortened=(
  [buoyantBoussinesqSimpleFoam]="300 timeStep 300"
  [buoyantBoussinesqPimpleFoam]="600 timeStep 300"
  [interFoam]="1 adjustable 1"
  [chtMultiRegionFoam]="8 adjustable 8"
  [chtMultiRegionSimpleFoam]="300 timeStep 300"
)

missing=()
for s in "${solvers[@]}"; do
  [[ -n "${tutorial[$s]:-}" ]] || { echo "not one of the five: $s" >&2; exit 2; }
  [[ -x "$rebuilt/$s" ]] || missing+=("$rebuilt/$s (scripts/build-foam-solvers.sh)")
  [[ -x "/usr/bin/$s" ]] || missing+=("/usr/bin/$s (openfoam)")
  [[ -d "$examples/${tutorial[$s]}" ]] || missing+=("$examples/${tutorial[$s]} (openfoam-examples)")
done
if ((${#missing[@]} > 0)); then
  printf 'missing: %s\n' "${missing[@]}" >&2
  exit 2
fi

work=$(mktemp -d /tmp/vrix-foamsolvers.XXXXXX)
if [[ "${VRIX_FOAMSOLVERS_KEEP:-}" != 1 ]]; then trap 'rm -rf "$work"' EXIT; fi

# Runs a preparing tool in the case folder (on one region of it), its output in a log there.
tool() {
  "$@" >"log.$1" 2>&1 || { echo "$* failed in $PWD (see $PWD/log.$1)" >&2; return 1; }
}
region_tool() {
  local region=$1 name=$2
  shift 2
  "$name" -region "$region" "$@" >"log.$name.$region" 2>&1 ||
    { echo "$name -region $region failed in $PWD (see $PWD/log.$name.$region)" >&2; return 1; }
}

# blockMesh leaves some points off their grid planes by round-off (z = 1.2e-18 for 0 in
# multiRegionHeater), which tilts those faces by as much: enough for Debian's fvc::reconstruct to
# go wrong in the last digits there, and for the two executables to part. Rounded to 1e-12 m, the
# points lie on their planes and every cell is an exact box.
snap_points() {
  awk '/^\([-+0-9.eE]+ [-+0-9.eE]+ [-+0-9.eE]+\)$/ {
         gsub(/[()]/, ""); printf "(%.12f %.12f %.12f)\n", $1, $2, $3; next }
       { print }' "$1" >"$1.snapped"
  mv "$1.snapped" "$1"
}

# The tutorial's own Allrun.pre (or Allrun) up to the solver, and the shortened run.
prepare() {
  local solver=$1 case=$2 region
  cp -r "$examples/${tutorial[$solver]}" "$case"
  cd "$case"
  find . -name '*.gz' -exec gunzip {} +
  tool blockMesh
  snap_points constant/polyMesh/points
  case $solver in
    buoyantBoussinesq*)
      cp 0/T.orig 0/T
      tool setFields
      ;;
    interFoam)
      tool setFields
      ;;
    chtMultiRegion*)
      tool topoSet
      cp -r 0.orig 0
      tool splitMeshRegions -cellZones -overwrite
      for region in $(foamListRegions solid); do
        rm -f 0/"$region"/{rho,nut,alphat,epsilon,k,U,p_rgh,qr,G,IDefault}
      done
      for region in $(foamListRegions); do
        region_tool "$region" changeDictionary
      done
      if [[ $solver == chtMultiRegionSimpleFoam ]]; then
        for region in bottomAir topAir; do
          region_tool "$region" faceAgglomerate -dict constant/viewFactorsDict
        done
        for region in bottomAir topAir; do
          region_tool "$region" viewFactorsGen
        done
      fi
      ;;
  esac
  local end control interval
  read -r end control interval <<<"${shortened[$solver]}"
  foamDictionary -entry endTime -set "$end" system/controlDict >/dev/null
  foamDictionary -entry writeControl -set "$control" system/controlDict >/dev/null
  foamDictionary -entry writeInterval -set "$interval" system/controlDict >/dev/null
  foamDictionary -entry writePrecision -set 17 system/controlDict >/dev/null
}

# Seconds of CPU a step, from the solver's log: its ExecutionTime after each step.
per_step() {
  awk '/^ExecutionTime = / { t[++n] = $3 }
       END { if (n < 2) exit 1; printf "%.6f %d\n", (t[n] - t[1]) / (n - 1), n }' "$1"
}

# Runs one executable in a fresh copy of the prepared case; prints its time per step. Both copies
# have the same name, which function objects write into their files' names.
run_one() {
  local exe=$1 prepared=$2 case=$3/case
  rm -rf "$3"
  mkdir "$3"
  cp -r "$prepared" "$case"
  (cd "$case" && "$exe" >log.solver 2>&1) || { echo "$exe failed in $case" >&2; return 1; }
  per_step "$case/log.solver" | cut -d' ' -f1
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

# "identical", or the largest relative difference between the numbers of the two runs' written
# files, and the file that holds it.
compare_fields() {
  local a=$1 b=$2 differences
  differences=$(diff -rq --exclude='log.*' "$a" "$b" || true)
  if [[ -z "$differences" ]]; then
    echo identical
    return
  fi
  if grep -q '^Only in' <<<"$differences"; then
    echo "different files: $(grep '^Only in' <<<"$differences" | head -n 3 | tr '\n' ' ')"
    return
  fi
  local f worst=0 where="" d
  while read -r f; do
    d=$(paste -d' ' <(tr -s '()\t ;' '\n' <"$a/$f") <(tr -s '()\t ;' '\n' <"$b/$f") |
        awk '{ if ($1 == $2) next
               if ($1 + 0 == $1 && $2 + 0 == $2) {
                 m = ($1 < 0 ? -$1 : $1); n = ($2 < 0 ? -$2 : $2); if (n > m) m = n
                 r = ($1 - $2) / m; if (r < 0) r = -r; if (r > w) w = r
               } else { w = "text" ; exit } }
             END { print w + 0 == w ? w + 0 : w }')
    if [[ "$d" == text ]]; then echo "different text in $f"; return; fi
    if awk -v d="$d" -v w="$worst" 'BEGIN { exit !(d > w) }'; then worst=$d where=$f; fi
  done < <(sed -n "s|^Files $a/\(.*\) and .* differ$|\1|p" <<<"$differences")
  echo "differ: largest relative difference $worst in $where"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
printf '%s, %s pairs a solver, load %s, GLIBC_TUNABLES=%s\n' "$(date -u '+%F %T UTC')" "$pairs" \
  "$(load)" "$GLIBC_TUNABLES"
printf '%-28s %-26s %-26s %-22s %s\n' solver "Debian s/step" "rebuilt s/step" "rebuilt/Debian" fields
for solver in "${solvers[@]}"; do
  prepared="$work/$solver/prepared"
  mkdir -p "$work/$solver"
  (prepare "$solver" "$prepared")
  deb=() new=() ratio=()
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      d=$(run_one "/usr/bin/$solver" "$prepared" "$work/$solver/debian")
      n=$(run_one "$rebuilt/$solver" "$prepared" "$work/$solver/rebuilt")
    else
      n=$(run_one "$rebuilt/$solver" "$prepared" "$work/$solver/rebuilt")
      d=$(run_one "/usr/bin/$solver" "$prepared" "$work/$solver/debian")
    fi
    deb+=("$d") new+=("$n")
    ratio+=("$(awk -v n="$n" -v d="$d" 'BEGIN { printf "%.4f", n / d }')")
  done
  steps=$(per_step "$work/$solver/debian/case/log.solver" | cut -d' ' -f2)
  printf '%-28s %-26s %-26s %-22s %s\n' "$solver ($steps steps)" \
    "$(printf '%s\n' "${deb[@]}" | median) ($(printf '%s\n' "${deb[@]}" | spread))" \
    "$(printf '%s\n' "${new[@]}" | median) ($(printf '%s\n' "${new[@]}" | spread))" \
    "$(printf '%s\n' "${ratio[@]}" | median) ($(printf '%s\n' "${ratio[@]}" | spread))" \
    "$(compare_fields "$work/$solver/debian/case" "$work/$solver/rebuilt/case")"
done
echo "load at the end $(load)"
