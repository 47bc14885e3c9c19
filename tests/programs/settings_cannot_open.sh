#!/usr/bin/env bash
# A settings file that cannot be opened is named in an error box and the
# program ends with -1.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
cfg="$scratch/missing folder/x.cfg"
"$bin" "--cfg=$cfg" &
pid=$!
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "cannot open \`$cfg'" ] || fail "box text '$text'"
dismiss_box "$box"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 255 ] || fail "exit code $rc"
[ ! -e "$scratch/missing folder" ] || fail "something was created"
echo ok
