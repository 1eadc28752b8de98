#!/bin/sh
# scripts/start.sh in a scratch copy of the repository whose build, package check and program
# are stand-ins: a start builds when a file the program is built from changed (or was added or
# removed) since its last build, or when that build failed, and goes straight to the program
# otherwise.
#   startskip.sh <repository>
set -u
repo=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/vrix-startskip.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/src/app" "$root/resources" "$root/cmake"
cp "$repo/scripts/start.sh" "$repo/scripts/runtime-dir.sh" "$root/scripts/"
echo 'project(x)' >"$root/CMakeLists.txt"
echo 'int main() {}' >"$root/src/app/main.cpp"
echo 'x' >"$root/src/app/extra.cpp"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/install-deps.sh"
# The stand-in build counts its runs, makes the program and fails while "fail" exists.
cat >"$root/scripts/build.sh" <<'BUILD'
#!/bin/sh
cd "$(dirname "$0")/.."
echo run >>builds
[ -f fail ] && exit 1
mkdir -p build/src/app && touch build/CMakeCache.txt
printf '#!/bin/sh\necho started\n' >build/src/app/vrix-launcher
cp build/src/app/vrix-launcher build/src/app/vrix
chmod +x build/src/app/vrix-launcher build/src/app/vrix
BUILD
chmod +x "$root/scripts/"*.sh

failed=0
# start <label> <expected number of builds so far>
start() {
  sleep 0.05  # file times are taken from a coarse clock
  out=$(DISPLAY=:0 XDG_RUNTIME_DIR="$root" "$root/scripts/start.sh" 2>&1)
  status=$?
  builds=0; [ -f "$root/builds" ] && builds=$(wc -l <"$root/builds")
  expected_status=0
  [ -f "$root/fail" ] && expected_status=1
  if [ "$builds" -ne "$2" ]; then
    echo "startskip: $1: $builds builds, expected $2" >&2
    failed=1
  fi
  if [ "$expected_status" -eq 0 ] && [ "$out" != started ]; then
    echo "startskip: $1: the program did not start: $out" >&2
    failed=1
  fi
  if [ "$expected_status" -ne 0 ] && [ "$status" -eq 0 ]; then
    echo "startskip: $1: a failed build started the program" >&2
    failed=1
  fi
}

start "first start" 1
start "second start, nothing changed" 1
sleep 0.05; touch "$root/src/app/main.cpp"
start "a source edited" 2
start "started again" 2
sleep 0.05; rm "$root/src/app/extra.cpp"
start "a source removed" 3
sleep 0.05; echo y >"$root/resources/new.json"
start "a resource added" 4
sleep 0.05; touch "$root/CMakeLists.txt" "$root/fail"
start "a failing build" 5
rm "$root/fail"
start "after a failed build" 6
start "and then" 6
exit "$failed"
