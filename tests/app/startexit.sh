#!/bin/sh
# Starts the built program as a new user would, on this test's own display (privatedisplay.sh)
# with an empty home, waits for its main window, closes it through File > Exit and requires a
# clean, quiet end: exit status 0 and no warning or error line on its output.
#   startexit.sh <program>
set -u
program=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/vrix-start.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime"
out="$home/output"

fail() {
  echo "startexit: $*" >&2
  echo "--- program output ---" >&2
  cat "$out" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

# The window with this title, once it is mapped; empty after 60 s.
find_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u VRIX_PROJECTS_ROOT \
  HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$program" >"$out" 2>&1 &
pid=$!

# A first start makes a project and says where in a box: answer it.
box=$(find_window '^Project Created$')
[ -n "$box" ] || fail "no box about the new project"
xdotool windowfocus --sync "$box" key Return

window=$(find_window '^Vrix - ')
[ -n "$window" ] || fail "no main window"
# File is the first entry of the menu bar; Exit is the last entry of its menu. A busy machine
# may open the menu late: then the keys are lost, Escape closes what opened and it goes again.
attempt=0
while kill -0 "$pid" 2>/dev/null; do
  attempt=$((attempt + 1))
  [ "$attempt" -gt 3 ] && fail "still running after three tries of File > Exit"
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 20 12 click 1
  sleep 1
  xdotool key Up Return
  # The program ends by itself within 30 s.
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -0 "$pid" 2>/dev/null && xdotool key Escape
done
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
if grep -i -E 'warning|error|critical|fatal' "$out" >/dev/null; then
  fail "warnings or errors on the output"
fi
echo "started and closed through File > Exit"
