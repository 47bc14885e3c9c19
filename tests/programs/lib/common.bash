# Shared by the whole-program checks: a private X display (keyboard focus is
# global to a display, so checks that type into windows must not share one
# with tests running in parallel), a scratch folder, and waiting for and
# reading the program's windows.
set -euo pipefail

bin="$(realpath "$1")"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export LC_ALL=C LANG=C   # English texts

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quarvelin-program.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts Xvfb on a display number it picks itself (-displayfd), so parallel
# checks never race for one.
start_private_display() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "display $DISPLAY does not answer"
}

# The first visible window of process $1 whose title is $2, once it is mapped.
wait_window() {
  local pid="$1" title="$2" w
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "$title" ]; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || fail "process ended before window '$title' appeared"
    sleep 0.1
  done
  fail "no window '$title'"
}

# The text of the message box $1: Tab moves the focus to its (selectable)
# label, which selects the text and so makes it the primary selection.
box_text() {
  xdotool windowfocus --sync "$1" key Tab
  sleep 0.3
  xclip -o -selection primary
}

# Dismisses message box $1 with its default button.
dismiss_box() { xdotool windowfocus --sync "$1" key Return; }

# Waits for process $1 (a child of this shell) and sets exit_code; kills it
# and fails when it has not ended within 20 s.
wait_exit() {
  local pid="$1" watchdog
  # Its own output goes nowhere, so a leftover sleep cannot hold the test
  # runner's pipe open.
  (trap 'kill $s 2>/dev/null; exit 0' TERM; sleep 20 & s=$!; wait $s; kill "$pid" 2>/dev/null) \
    >/dev/null 2>&1 &
  watchdog=$!
  exit_code=0
  wait "$pid" || exit_code=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  [ "$exit_code" -ne 143 ] || fail "process $pid did not end"
}
