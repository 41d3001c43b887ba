#!/bin/sh
# The update installer's own step, run by the self-extracting archive from the folder it was
# unpacked to:  FolionexUpdate.run PROGRAM_FOLDER
# Waits until no Folionex runs from PROGRAM_FOLDER, puts the program files of this update there
# (never the volumes and books under Books/, never the user's settings, which live elsewhere)
# and starts the new Folionex.
set -eu

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: FolionexUpdate.run PROGRAM_FOLDER" >&2
  exit 2
fi
target=$(cd "$1" && pwd -P)
if [ ! -f "$target/Folionex" ]; then
  echo "FolionexUpdate: $target is not a Folionex program folder" >&2
  exit 1
fi
payload=$(pwd -P)/program

# Whether a process still runs the program file of the folder.
running() {
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in
      "$target/Folionex" | "$target/Folionex (deleted)") return 0 ;;
    esac
  done
  return 1
}

# The program ends as soon as it has started this installer; a minute is plenty.
tries=0
while running; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ]; then
    echo "FolionexUpdate: Folionex still runs from $target; nothing was changed" >&2
    exit 1
  fi
  sleep 0.1
done

# Each file lands whole: copied beside its place, then renamed over it.
cd "$payload"
find . -type f ! -path './Books/*/*' | while IFS= read -r file; do
  destination="$target/${file#./}"
  mkdir -p "$(dirname "$destination")"
  cp -p "$file" "$destination.update-new"
  mv -f "$destination.update-new" "$destination"
done

cd "$target"
setsid ./Folionex </dev/null >/dev/null 2>&1 &
