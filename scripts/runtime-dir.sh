# Sourced by start.sh and test.sh. Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns
# on every start without one; root logins often have none. Sets one up when none is set.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  runtime="${TMPDIR:-/tmp}/vrix-runtime-$EUID"
  mkdir -p -m 0700 "$runtime" 2>/dev/null || true
  # Use it only when it is ours and closed to others; otherwise take a fresh one.
  if [[ ! -d "$runtime" || ! -O "$runtime" || -L "$runtime" || "$(stat -c %a "$runtime")" != 700 ]]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/vrix-runtime-XXXXXX")
  fi
  export XDG_RUNTIME_DIR="$runtime"
  unset runtime
fi
