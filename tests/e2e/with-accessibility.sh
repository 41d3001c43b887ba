#!/usr/bin/env bash
# Runs a command on a private desktop (with-desktop.sh) inside a D-Bus session of its own, whose
# accessibility bus the AT-SPI bus launcher starts on first demand. Qt programs publish their
# accessibility tree there whether or not a screen reader has asked for it.
#   with-accessibility.sh [with-desktop.sh options] COMMAND [ARGS...]
set -euo pipefail

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
if [ -z "${FX_A11Y_SESSION:-}" ]; then
  export FX_A11Y_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
exec "$(dirname "$0")/with-desktop.sh" "$@"
