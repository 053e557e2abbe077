#!/bin/sh
# Runs a program with openbox managing the windows of the X server it is given (xvfb-run starts
# one per run) and ends the window manager after it: focus and modality faults show only where a
# window manager maps, stacks and activates the windows.
#
#   xvfb-run -a -s "-screen 0 1280x800x24" sh with-window-manager.sh <program> [arguments ...]
ready=$(mktemp -d)
openbox --sm-disable --startup "touch $ready/up" >"$ready/log" 2>&1 &
wm=$!
tries=0
while [ ! -e "$ready/up" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox did not start:"
    cat "$ready/log"
    kill "$wm" 2>/dev/null
    rm -rf "$ready"
    exit 1
  fi
  sleep 0.1
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$ready"
exit "$rc"
