# The program's windows driven through xdotool, for the bench scripts that run the program as a
# user does (sourced, not run).

# The first window found by its title, waited for (up to $2 tenths of a second, default 300).
window() {
  local id=""
  for _ in $(seq 1 $((${2:-300} / 2))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [[ -n "$id" ]] && break
    sleep 0.2
  done
  [[ -n "$id" ]] || { echo "no window \"$1\"" >&2; return 1; }
  echo "$id"
}

# Closes the box of that title with Return once it has come.
dismiss() {
  local box
  box=$(window "$1") || return 1
  for _ in $(seq 1 20); do
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    sleep 0.3
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
  done
  echo "the box \"$1\" stayed" >&2
  return 1
}

# Opens the Open dialog of the main window $1 with Ctrl+O and types the project file $2 into
# it, leaving the Return to the caller. A key pressed while the window is still busy from its
# start can be lost: it is pressed again.
type_into_open_dialog() {
  local dialog=""
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$1" key --clearmodifiers ctrl+o
    dialog=$(window "Open Vrix Project" 30 2>/dev/null) && break
  done
  [[ -n "$dialog" ]] || { echo "the Open dialog did not come" >&2; return 1; }
  xdotool windowfocus --sync "$dialog" type --delay 5 "$2"
}
