#!/usr/bin/env bash
# The result load in the window's own process, as a user starts it: the program is started
# (through its launcher by default) on an Xvfb display of its own, a project whose Solution is
# the case of the result-load benchmark is opened with Ctrl+O, and the load is timed at the entry
# and the return of its functions: by the kernel's user-space probes where this shell may set
# them (root, /sys/kernel/tracing), which leave the process running as it would; else by gdb,
# attached after the start, whose breakpoints stop the process at each timed function and at
# each thread it starts (the load starts threads for its derived fields, so gdb's figures run
# high by tens to hundreds of milliseconds).
#
#   bench/windowload.sh [program] [case]
#
# program: build/src/app/vrix-launcher (build/src/app/vrix: the program without its launcher);
# case: /tmp/vrix-post-bench-100, which `build/bench/vrix_bench --benchmark_filter=PostModel`
# makes. Prints the whole open, from the Open dialog's Return to the picture on the screen (the
# window's first frame flushed after the Result view has drawn the loaded result); the load in it (Post::loadResults) with the reader's part (the program's own reader,
# FoamResultReader::read, or VTK's, readResultAt, for the cases it leaves to VTK), the part the
# window's views take when they receive the result (their slots of the result's signals) and the
# rest (the result model's); the drawing of the result and the frame that shows it; and the
# process's memory before the open and its peak during it. Timed by gdb, the figures include
# the debugger's stops, and the output says so. `vrix_gui_bench --benchmark_filter=ResultLoad` measures the same
# open in a benchmark. Needs xdotool, Xvfb, and gdb where the probes cannot be set. Pin it to
# cores with taskset to compare runs on a busy machine. VRIX_WINDOWLOAD_GDB=1 times by gdb.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(readlink -f "${1:-build/src/app/vrix-launcher}")
case=$(readlink -f "${2:-/tmp/vrix-post-bench-100}")
[[ -x "$program" && -f "$case/case.foam" ]] || { echo "usage: $0 [program] [case]" >&2; exit 2; }

if [[ -z "${VRIX_WINDOWLOAD_DISPLAY:-}" ]]; then
  exec env VRIX_WINDOWLOAD_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$program" "$case"
fi

work=$(mktemp -d /tmp/vrix-windowload.XXXXXX)
pids=()
cleanup() {
  # The program may be held by the debugger: it is killed outright, and the debugger ends with it.
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  remove_probes
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/projects/load"
ln -s "$case" "$work/projects/load/Solution"
cat >"$work/projects/load/load.vrix" <<'EOF'
{"00": {"current": "result", "state": "pending", "simulation_type": 1},
 "03_Setup": {"setup_set": {"steady": false, "flow_type": true, "flow_mode": true, "model": 1,
                            "heat_transfer": false, "iteration_number": 2, "num_core": 1},
              "boundary_cond": {"walls": [{"geometryName": "walls", "flowType": "noSlip"},
                                          {"geometryName": "lid", "flowType": "noSlip"}]}},
 "04_Solution": {"stability": "Default", "convergence": "Default"}}
EOF
# The timed functions: the load, its reader, the window's receivers of the loaded result, and
# the Result view's drawing (its end after the load is the settled picture).
timed=("Post::loadResults(QString const&)"
       "readResultAt(vtkOpenFOAMReader*, QList<double> const&, double)"
       "FoamResultReader::read(QString const&, QString const&, double, QSet<QString> const&)"
       "postWindow::setBoundaryMB(vtkMultiBlockDataSet*)"
       "postWindow::setVolumeMB(vtkMultiBlockDataSet*)"
       "postWindow::setVolumeGrid(vtkUnstructuredGrid*)"
       "MainWindow::onPatchNamesReceived(QList<QString> const&)"
       "MainWindow::setResultTimes(QList<QString> const&, QString const&)"
       "postWindow::draw()"
       "QPlatformBackingStore::rhiFlush")
# The functions of Qt's own library among them (timed at any signature), and that library.
qt_timed="QPlatformBackingStore::rhiFlush"
# Both ways write the same lines to $times: "TIME <function> <ms> <end>" at each return, and
# "RETURNED <time>" for the Return key, on one clock.
times="$work/times.log"
: >"$work/returned"
tracing=/sys/kernel/tracing
probes=""
remove_probes() {
  [[ -n "$probes" ]] || return 0
  echo 0 >"$tracing/events/vrixload/enable" 2>/dev/null || true
  local i
  for i in "${!timed[@]}"; do
    echo "-:vrixload/f$i" >>"$tracing/uprobe_events" 2>/dev/null || true
    echo "-:vrixload/r$i" >>"$tracing/uprobe_events" 2>/dev/null || true
  done
  probes=""
}
# The program file the launcher starts, Qt's library it loads, and a function's file and offset.
binary=$program
if [[ "$(head -c 2 "$program")" == "#!" ]]; then binary=$(dirname "$program")/vrix; fi
qtgui=$(ldd "$binary" | awk '/libQt6Gui\.so/ { print $3; exit }')
file_of() { if [[ "$1" == "$qt_timed" ]]; then echo "$qtgui"; else echo "$binary"; fi; }
file_offset() {
  # Not named "binary": bash's locals are seen by the functions this one calls (file_of).
  local address segment file
  file=$(file_of "$1")
  if [[ "$1" == "$qt_timed" ]]; then
    address=$(nm -D -C "$file" | awk -v f="$1(" 'index($0, " " f) && ($2 == "T" || $2 == "W") { print $1; exit }')
  else
    address=$(nm -C "$file" | awk -v f="$1" 'index($0, " " f) && substr($0, length($0) - length(f) + 1) == f && ($2 == "T" || $2 == "W") { print $1; exit }')
  fi
  [[ -n "$address" ]] || return 1
  address=$((16#$address))
  while read -r _ offset vaddr _ _ size _; do
    if ((address >= vaddr && address < vaddr + size)); then
      printf '0x%x\n' $((address - vaddr + offset))
      return 0
    fi
  done < <(readelf -lW "$file" | awk '$1 == "LOAD" { print }')
  return 1
}
set_probes() {
  # A machine that has not mounted the tracing file system yet lets root mount it.
  if [[ ! -e "$tracing/uprobe_events" && $(id -u) -eq 0 ]]; then
    mount -t tracefs nodev "$tracing" 2>/dev/null || true
  fi
  [[ -w "$tracing/uprobe_events" ]] || return 1
  local i offset
  probes=1
  for i in "${!timed[@]}"; do
    offset=$(file_offset "${timed[$i]}") || { remove_probes; return 1; }
    { echo "p:vrixload/f$i $(file_of "${timed[$i]}"):$offset" >>"$tracing/uprobe_events" &&
      echo "r:vrixload/r$i $(file_of "${timed[$i]}"):$offset" >>"$tracing/uprobe_events"; } 2>/dev/null ||
      { remove_probes; return 1; }
  done
  echo 0 >"$tracing/tracing_on"
  echo >"$tracing/trace"
  echo 1 >"$tracing/events/vrixload/enable"
  echo 1 >"$tracing/tracing_on"
}
# The trace as timed lines: an entry and its return are paired by thread.
read_trace() {
  local names
  names=$(printf '%s\n' "${timed[@]}" | sed 's/(.*//' | paste -sd'|')
  awk -v names="$names" '
    BEGIN { n = split(names, name, "|") }
    {
      t = ""; tid = ""
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+:$/) { t = substr($i, 1, length($i) - 1) + 0; break }
      if (t == "") next
      if (match($1, /-[0-9]+$/)) tid = substr($1, RSTART + 1)
      if ($0 ~ /tracing_mark_write: RETURN/) { printf "RETURNED %.6f\n", t; next }
      for (i = 1; i <= NF; i++) if ($i ~ /^[fr][0-9]+:$/) { event = substr($i, 1, length($i) - 1); break }
      k = substr(event, 2) + 1
      if (substr(event, 1, 1) == "f") start[tid, k] = t
      else if ((tid, k) in start) {
        printf "TIME %s %.1f %.6f\n", name[k], (t - start[tid, k]) * 1000, t
        delete start[tid, k]
      }
    }' "$tracing/trace" >"$times"
}
mark_return() { echo RETURN >"$tracing/trace_marker"; }

cat >"$work/time.py" <<'EOF'
import gdb, time
timed = ["Post::loadResults(QString const&)",
         "readResultAt(vtkOpenFOAMReader*, QList<double> const&, double)",
         "FoamResultReader::read(QString const&, QString const&, double, QSet<QString> const&)",
         # The window's receivers of the loaded result.
         "postWindow::setBoundaryMB(vtkMultiBlockDataSet*)",
         "postWindow::setVolumeMB(vtkMultiBlockDataSet*)",
         "postWindow::setVolumeGrid(vtkUnstructuredGrid*)",
         "MainWindow::onPatchNamesReceived(QList<QString> const&)",
         "MainWindow::setResultTimes(QList<QString> const&, QString const&)",
         # The Result view's drawing, and the window's frames: the first flushed after the
         # drawing that follows the load puts the picture on the screen.
         "postWindow::draw()",
         "QPlatformBackingStore::rhiFlush"]
class Entry(gdb.Breakpoint):
    def stop(self):
        name, start = self.location.split("(")[0], time.time()
        class Return(gdb.FinishBreakpoint):
            def stop(self):
                end = time.time()
                print("TIME %s %.1f %.6f" % (name, (end - start) * 1000, end), flush=True)
                return False
            def out_of_scope(self):
                pass
        Return(gdb.newest_frame(), internal=True)
        return False
gdb.execute("set pagination off")
for function in timed:
    Entry(function)
print("READY", flush=True)
gdb.execute("continue")
EOF

source bench/xwindows.sh

HOME="$work/home" VRIX_PROJECTS_ROOT="$work/projects" "$program" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
# A first start makes a new project and says so in a box.
dismiss "Project Created" || exit 1
if [[ -z "${VRIX_WINDOWLOAD_GDB:-}" ]] && set_probes; then
  how="user-space probes"
else
  how="gdb"
  gdb -q -p "$pid" -x "$work/time.py" -batch >"$times" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 150); do grep -q READY "$times" && break; sleep 0.2; done
fi
main=$(window "Vrix - ") || exit 1
type_into_open_dialog "$main" "$work/projects/load/load.vrix" || exit 1
# The memory before the open; the peak is counted from here.
before=$(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
echo 5 >"/proc/$pid/clear_refs"
if [[ "$how" == gdb ]]; then echo "RETURNED $(date +%s.%N)" >"$work/returned"; else mark_return; fi
xdotool key Return
# The open ends with the first frame on the screen after the view's first drawing after the load.
drawn() {
  [[ "$how" == gdb ]] || read_trace
  awk '/^TIME Post::loadResults / { loaded = 1 } loaded && /^TIME postWindow::draw / { drawn = 1 }
       drawn && /^TIME QPlatformBackingStore::rhiFlush / { found = 1 } END { exit !found }' \
    "$work/returned" "$times"
}
for _ in $(seq 1 600); do drawn && break; sleep 0.2; done
drawn || { echo "the result was not loaded and drawn" >&2; exit 1; }

heap=$(tr '\0' '\n' <"/proc/$pid/environ" | grep '^GLIBC_TUNABLES=' || echo "GLIBC_TUNABLES unset")
peak=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
awk -v heap="$heap" -v how="$how" -v before="$before" -v peak="$peak" \
    -v cores="$(nproc)" -v loadavg="$(cut -d" " -f1-3 /proc/loadavg)" '
  /^RETURNED / { returned = $2 }
  /^TIME / {
    if ($2 == "QPlatformBackingStore::rhiFlush") {
      if (drawnAt && !shownAt) { frame = $3; shownAt = $4 }
      next
    }
    if ($2 == "postWindow::draw") {
      if (loaded && !drawnAt) { draw = $3; drawnAt = $4 }
      next
    }
    t[$2] += $3
    if ($2 == "Post::loadResults") loaded = 1
  }
  END {
    views = t["postWindow::setBoundaryMB"] + t["postWindow::setVolumeMB"]
    views += t["postWindow::setVolumeGrid"] + t["MainWindow::onPatchNamesReceived"]
    views += t["MainWindow::setResultTimes"]
    load = t["Post::loadResults"]
    reader = t["readResultAt"] + t["FoamResultReader::read"]
    printf "%s; %d cores, load average %s; timed by %s\n", heap, cores, loadavg, how
    if (how == "gdb")
      print "(timed by gdb: every figure includes the debugger'"'"'s stops at the timed functions and at each thread the open starts)"
    printf "open %.0f ms from Return to the picture on the screen: load %.0f ms (reader %.0f ms, ", \
           (shownAt - returned) * 1000, load, reader
    printf "views %.0f ms, model %.0f ms), draw %.0f ms, frame %.0f ms\n", views, \
           load - reader - views, draw, frame
    printf "memory %d MB before the open, peak %d MB (%d MB above)\n", before, peak, peak - before
  }' "$work/returned" "$times"
