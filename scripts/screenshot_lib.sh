# Sourced by the screenshot scripts: a scratch folder that goes at exit, a
# private Xvfb display with fresh settings, and waiting for a window.
# The script sets bin (the program) before starting it.

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quarvelin-screenshot.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display of our own, so that no desktop's windows or settings show.
start_display() {
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
  export HOME="$scratch" LC_ALL=C LANG=C ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
}

# Starts the program with the given arguments on an empty settings file in
# the scratch folder, which becomes the current folder.
start_program() {
  cd "$scratch"
  sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
  "$bin" "$@" &
  pids+=($!)
}

# Prints the id of the first visible window whose title matches $1, waiting
# up to 20 seconds; ends the script when none shows.
wait_window() {
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window '$1'" >&2
  exit 1
}
