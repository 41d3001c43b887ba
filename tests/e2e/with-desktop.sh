#!/usr/bin/env bash
# Runs a command on a private X desktop: Xvfb, the openbox window manager and, unless
# --no-tray is given, the trayer tray host. Everything started here ends with the command.
#   with-desktop.sh [--no-tray] COMMAND [ARGS...]
set -euo pipefail

tray=1
if [ "${1:-}" = "--no-tray" ]; then
  tray=0
  shift
fi

workdir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe once it accepts clients.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" display || { echo "Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

if [ $tray -eq 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 200 --height 32 --expand false \
    >"$workdir/trayer.log" 2>&1 &
  pids+=($!)
  # The tray host owns the _NET_SYSTEM_TRAY_S0 selection once it is ready to dock icons.
  for _ in $(seq 100); do
    [ "$(xdotool search --class trayer 2>/dev/null | wc -l)" -gt 0 ] && break
    sleep 0.1
  done
fi

"$@"
