#!/bin/sh
# Runs one display test on an X server of its own:
#   privatedisplay.sh <test executable> [arguments]
# Tests that share a server disturb each other: one test's window takes the keyboard focus or
# the pointer from another's (focus-out and leave events in the middle of a hover or a typed
# value), and no test can guard against that. The server starts in about a second and
# goes with the test: this script stops it when the test ends (ctest stops the script, the test
# and the server together on a timeout). -noreset keeps it serving when a short-lived client
# disconnects while the test's own connection is not open yet.
set -u

# Listing the tests opens no window.
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac

dir=$(mktemp -d "${TMPDIR:-/tmp}/vrix-display.XXXXXX") || exit 1
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
  3>"$dir/number" >"$dir/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes its display number once it accepts clients; an end without it is a failed
# start.
read -r number <"$dir/number" || number=
if [ -z "$number" ]; then
  echo "privatedisplay: Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
DISPLAY=":$number"
export DISPLAY
unset XAUTHORITY
"$@"
