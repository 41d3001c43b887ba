#!/usr/bin/env bash
# Runs a command on a private X desktop: Xvfb, the openbox window manager and, unless
# --no-tray is given, the trayer tray host (an XEmbed tray). With --sni the tray host is a
# StatusNotifier host on a private D-Bus session instead, as most current desktops have: its
# menu is not held back by a program's modal windows. Everything started here ends with the
# command.
#   with-desktop.sh [--no-tray | --sni] COMMAND [ARGS...]
set -euo pipefail

tray=1
case "${1:-}" in
  --no-tray) tray=0; shift ;;
  --sni)
    tray=sni
    shift
    # A session bus of its own, which ends with the command.
    if [ -z "${FX_SNI_BUS:-}" ]; then
      export FX_SNI_BUS=1
      exec dbus-run-session -- "$0" --sni "$@"
    fi
    ;;
esac

workdir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# Waits until the check succeeds, or fails the run with the log of the program (pid) that
# was to bring it about once that program has ended or 30 s have gone by (a loaded machine
# is slow, not stuck).
wait_for() {
  local what=$1 pid=$2 log=$3 check=$4
  local deadline=$((SECONDS + 30))
  until eval "$check"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      echo "with-desktop.sh: $what did not start" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# Xvfb picks a free display number and writes it to the pipe once it accepts clients.
# -noreset: by default the server resets when its last client leaves, dropping every
# connection still being set up; a check below leaving while openbox or trayer connects
# would then take the window manager or the tray host down with it.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" display || { echo "Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
wait_for openbox $! "$workdir/openbox.log" \
  '[[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]'

if [ "$tray" = sni ]; then
  status-notifier-watcher >"$workdir/watcher.log" 2>&1 &
  pids+=($!)
  wait_for status-notifier-watcher $! "$workdir/watcher.log" \
    'gdbus introspect --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher >/dev/null 2>&1'
  gtk-sni-tray-standalone --top --end >"$workdir/sni-tray.log" 2>&1 &
  pids+=($!)
  # The tray registers itself with the watcher as a host once it is ready.
  wait_for gtk-sni-tray-standalone $! "$workdir/sni-tray.log" \
    '[[ "$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
        2>/dev/null)" == *true* ]]'
elif [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 200 --height 32 --expand false \
    >"$workdir/trayer.log" 2>&1 &
  pids+=($!)
  # The tray host owns the _NET_SYSTEM_TRAY_S0 selection once it is ready to dock icons.
  wait_for trayer $! "$workdir/trayer.log" \
    '[ "$(xdotool search --class trayer 2>/dev/null | wc -l)" -gt 0 ]'
fi

"$@"
