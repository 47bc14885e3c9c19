# Shared by the whole-program checks: a private X display (keyboard focus is
# global to a display, so checks that type into windows must not share one
# with tests running in parallel), a scratch folder, and waiting for and
# reading the program's windows.
set -euo pipefail

bin="$(realpath "$1")"
lib_dir="$(realpath "$(dirname "${BASH_SOURCE[0]}")")"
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
# checks never race for one; -noreset keeps it from restarting (and refusing
# connections for a moment) each time its last client leaves.
start_private_display() {
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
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
    running "$pid" || fail "process ended before window '$title' appeared"
    sleep 0.1
  done
  fail "no window '$title'"
}

# The text of the message box $1: Tab moves the focus to its (selectable)
# label, which selects the text and so makes it the primary selection.
box_text() {
  xdotool windowfocus --sync "$1" key Tab
  sleep 0.3
  timeout 5 xclip -o -selection primary
}

# Dismisses message box $1 with its default button.
dismiss_box() { xdotool windowfocus --sync "$1" key Return; }

# Whether process $1 still runs (an ended child stays a zombie until it is
# waited for, and kill -0 still reaches a zombie).
running() {
  local st=""
  { read -r _ _ st _ </proc/"$1"/stat; } 2>/dev/null || return 1
  [ "$st" != Z ]
}

# Waits for process $1 (a child of this shell) and sets exit_code; kills it
# and fails when it has not ended within 20 s. (Polled: a watchdog subshell
# with a trap of its own can end up running this shell's EXIT trap.)
wait_exit() {
  local pid="$1"
  for _ in $(seq 200); do
    running "$pid" || break
    sleep 0.1
  done
  if running "$pid"; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    fail "process $pid did not end"
  fi
  exit_code=0
  wait "$pid" || exit_code=$?
}

# Closes window $1 the way a user does (its close button).
close_window() { python3 "$lib_dir/close_window.py" "$1"; }
