#!/usr/bin/env bash
# The window's event loop while a real solver log streams through a run, in the benchmark and in
# the program's own window side by side. First the streamed-run benchmark
# (vrix_gui_bench --benchmark_filter=StreamedRunStall), which makes the log once: a real
# simpleFoam run of the lid-driven cavity (laminar, 20 x 20 cells in two dimensions, about 470
# bytes an iteration), its last iterations repeated and numbered on up to 300 MB, some 670,000
# iterations (/tmp/vrix-stream-bench-laminar). The benchmark opens the same project in a window
# of the same size and starts the run through Re-run's own slot. Then the program as a user
# starts it (through its launcher) on an Xvfb display of its own, with a project whose Mesh and
# Setup are that cavity: the project is opened with Ctrl+O, Re-run starts a fresh run, and a
# stand-in simpleFoam prints the same log as fast as the pipe takes it. A window manager's ping
# every 5 ms (vrix_window_ping) times the window's answers from the stand-in's start until 3 s
# after its end.
#
#   bench/streamstall.sh [runs] [program] [benchmark]
#
# runs: 1 (each run is the benchmark, then the window); program: build/src/app/vrix-launcher;
# benchmark: build/bench/vrix_gui_bench ("-" leaves the benchmark out; the log must exist).
# Prints the load (/proc/loadavg) before each, the benchmark's counters, and the window's longest
# gap between two answers less the 5 ms, its gaps over 100 ms and over 50 ms, and the time the
# window's thread spent off the CPU from the stream's start to 3 s after its end (from the
# kernel's schedstat), and of that the time it waited for a CPU. Needs the program, vrix_gui_bench and vrix_window_ping
# (scripts/build.sh -DVRIX_BUILD_BENCH=ON vrix vrix_gui_bench vrix_window_ping), xdotool, gdb
# (the button has no shortcut: its slot is queued in the window's thread) and Xvfb.
# VRIX_STREAMSTALL_KEEP=1 keeps the work folder (/tmp/vrix-streamstall.*: the program's output,
# the project, the ping's figures); VRIX_PING_GAPS=<file> has the ping list every gap over 50 ms
# with its time, to lay beside a profile of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
program=$(readlink -m "${2:-build/src/app/vrix-launcher}")
bench=${3:-build/bench/vrix_gui_bench}
[[ "$bench" == "-" ]] || bench=$(readlink -m "$bench")
ping=$(readlink -m build/bench/vrix_window_ping)
missing=()
[[ -x "$program" ]] || missing+=("the program $program")
[[ "$bench" == "-" || -x "$bench" ]] || missing+=("the benchmark $bench")
[[ -x "$ping" ]] || missing+=("the window ping $ping")
for tool in xdotool gdb xvfb-run; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "usage: $0 [runs] [program] [benchmark]" >&2
  for what in "${missing[@]}"; do echo "missing: $what" >&2; done
  echo "build: scripts/build.sh -DVRIX_BUILD_BENCH=ON vrix vrix_gui_bench vrix_window_ping" >&2
  exit 2
fi

if [[ -z "${VRIX_STREAMSTALL_DISPLAY:-}" ]]; then
  exec env VRIX_STREAMSTALL_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$runs" \
    "$program" "$bench"
fi

folder=/tmp/vrix-stream-bench-laminar
log=$folder/log-300-MB
load() { cut -d' ' -f1-3 /proc/loadavg; }

benchmark() {
  echo "benchmark, load $(load)"
  "$bench" --benchmark_filter=StreamedRunStall 2>&1 |
    grep -E 'StreamedRunStall|ERROR' | sed 's/^/  /'
}

work=$(mktemp -d /tmp/vrix-streamstall.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n "${VRIX_STREAMSTALL_KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

source bench/xwindows.sh

# Presses Re-run through the button's slot: queued behind the events waiting, since the
# window's thread is stopped in its wait for events, where no event may run. (A project opened
# at the Solution stage continues its run; Re-run starts it afresh from Setup, as Run does.)
cat >"$work/press.py" <<'EOF'
import gdb
gdb.execute("set confirm off")
gdb.execute("set pagination off")
window = int(gdb.parse_and_eval("((void*(*)(void))'QApplication::activeWindow()')()"))
kind = gdb.execute("info symbol *(void**)%d" % window, to_string=True)
if "vtable for MainWindow" in kind:
    gdb.execute("call ((void(*)(int, void*, const char*))"
                "'QTimer::singleShot(int, QObject const*, char const*)')"
                "(0, %d, \"1on_pushButton_solRestart_clicked()\")" % window)
    print("PRESSED", flush=True)
else:
    print("the active window is no main window: " + kind, flush=True)
EOF

# The project: the cavity's mesh and case, at the Solution stage, set to the log's iterations.
project() {
  local dir=$1 last
  last=$(tail -c 65536 "$log" | grep -a '^Time = ' | tail -1 | cut -d' ' -f3)
  mkdir -p "$dir/Mesh/constant" "$dir/Setup"
  cp -r "$folder/cavity/constant/polyMesh" "$dir/Mesh/constant/"
  cp -r "$folder/cavity/0" "$folder/cavity/constant" "$folder/cavity/system" "$dir/Setup/"
  rm -rf "$dir/Setup/constant/polyMesh"
  sed -i -e "s/^endTime .*/endTime $last;/" -e "s/^writeInterval .*/writeInterval $last;/" \
    "$dir/Setup/system/controlDict"
  cat >"$dir/stream.vrix" <<EOF
{"00": {"current": "solution", "state": "pending", "simulation_type": 1},
 "03_Setup": {"setup_set": {"steady": true, "flow_type": true, "flow_mode": true, "model": 1,
                            "heat_transfer": false, "iteration_number": $last, "num_core": 1},
              "boundary_cond": {"walls": [{"geometryName": "movingWall", "flowType": "noSlip"},
                                          {"geometryName": "fixedWalls", "flowType": "noSlip"}]}},
 "04_Solution": {"stability": "Default", "convergence": "Default"}}
EOF
}

window_run() {
  local run=$work/run$1
  mkdir -p "$run/home" "$run/projects" "$run/bin"
  project "$run/projects/stream"
  # The stand-in marks the stream while it lasts, and 3 s after it: the window still draws what
  # it has received. It starts a second late: the debugger that pressed Run has left by then.
  cat >"$run/bin/simpleFoam" <<EOF
#!/bin/sh
sleep 1
touch '$run/streaming'
cat '$log'
(sleep 3; rm -f '$run/streaming'; touch '$run/streamed') >/dev/null 2>&1 &
EOF
  chmod +x "$run/bin/simpleFoam"
  HOME="$run/home" VRIX_PROJECTS_ROOT="$run/projects" VRIX_OPENFOAM_BIN="$run/bin" \
    "$program" >"$run/program.log" 2>&1 &
  local pid=$! main
  pids+=("$pid")
  # A first start makes a new project and says so in a box.
  dismiss "Project Created" || return 1
  main=$(window "Vrix - ") || return 1
  type_into_open_dialog "$main" "$run/projects/stream/stream.vrix" || return 1
  xdotool key Return
  # The opened project is announced in a box.
  dismiss "Project Opened" || return 1
  sleep 1
  xdotool windowfocus --sync "$main"
  echo "window, load $(load)"
  VRIX_PING_MARK="$run/streaming" "$ping" "$main" >"$run/ping.log" 2>&1 &
  local pinger=$!
  pids+=("$pinger")
  gdb -q -p "$pid" -batch -x "$work/press.py" >"$run/gdb.log" 2>&1 || true
  # The window's thread wakes for the next event.
  xdotool mousemove --window "$main" 200 200 mousemove --window "$main" 220 220
  grep -q PRESSED "$run/gdb.log" || { echo "Run was not pressed" >&2; cat "$run/gdb.log"; return 1; }
  for _ in $(seq 1 50); do [[ -e "$run/streaming" ]] && break; sleep 0.2; done
  [[ -e "$run/streaming" ]] || {
    echo "the run did not start" >&2
    for w in $(xdotool search --onlyvisible --name '.+' 2>/dev/null); do
      echo "  window shown: $(xdotool getwindowname "$w")" >&2
    done
    return 1
  }
  # The window's thread over the stream: its time on the CPU and waiting for one (ns).
  local started ended before after
  started=$(date +%s%N)
  before=$(cat "/proc/$pid/task/$pid/schedstat" 2>/dev/null || echo "0 0 0")
  for _ in $(seq 1 3000); do [[ -e "$run/streamed" ]] && break; sleep 0.1; done
  after=$(cat "/proc/$pid/task/$pid/schedstat" 2>/dev/null || echo "0 0 0")
  ended=$(date +%s%N)
  kill -TERM "$pinger"
  wait "$pinger" || true
  sed 's/^/  /' "$run/ping.log"
  read -r on0 wait0 _ <<<"$before"
  read -r on1 wait1 _ <<<"$after"
  awk -v wall=$((ended - started)) -v on=$((on1 - on0)) -v waiting=$((wait1 - wait0)) 'BEGIN {
    printf "  window thread, the stream and 3 s after it: %.0f ms off the CPU of %.0f ms (waiting for a CPU %.0f ms)\n",
           (wall - on) / 1e6, wall / 1e6, waiting / 1e6 }'
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for i in $(seq 1 "$runs"); do
  [[ "$bench" == "-" ]] || benchmark
  [[ -f "$log" ]] || { echo "no log $log: run the benchmark once first" >&2; exit 1; }
  window_run "$i"
done
