#!/usr/bin/env bash
# Help > About Quarvelin opens its window over the main window; Close shuts
# it, and so does the window manager's close button; the program then exits
# normally.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings

"$bin" &
pid=$!
win=$(wait_window "$pid" "$main_title")

about_is_gone() {
  for _ in $(seq 50); do
    local left=""
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "About Quarvelin" ] && left=1
    done
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "the About window stays open"
}

# Close is the window's only button, so it has the focus.
menu_item 4 2
about=$(wait_window "$pid" "About Quarvelin")
xdotool windowfocus --sync "$about" key space
about_is_gone

menu_item 4 2
about=$(wait_window "$pid" "About Quarvelin")
close_window "$about"
about_is_gone

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
