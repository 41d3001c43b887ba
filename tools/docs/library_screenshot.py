"""Not a test: shows the real program on the sample library, with a few books under way, and
saves its window, frame included, as a picture (run through with-desktop.sh):

    library_screenshot.py OUTPUT.png

tools/docs/make-pictures runs it with the end-to-end test helpers and a program folder.
"""

import os
import subprocess
import sys
import time

from fx_e2e import ProgramCopy, client_geometry, wait_for_window, wait_until

# Books under way: volume, file, reading, percentage.
UNDER_WAY = [
    ("Stories", "Owen Tally - The Clockmaker's Apprentice.htm", 1, 45),
    ("Poetry", "Rowan-Small Hours.htm", 0, 100),
    ("Guides", "Tobias Fenn - A Short Guide to Tea.pdf", 1, 12),
]


def store(program, volume, file, reading, percent):
    key = f"HKCU\\Software\\Quorvane\\Folionex\\Books\\{volume}\\{file}"
    for name, value in (("Version", 1), ("IsReading", reading), ("Percentage Complete", percent)):
        subprocess.run([os.path.join(program.folder, "folionex-reg"), "add", key, "/v", name,
                        "/t", "REG_DWORD", "/d", str(value), "/f"], env=program.env, check=True,
                       capture_output=True)


def frame_of(window):
    """The rectangle of the window manager's frame around the window."""
    tree = subprocess.run(["xwininfo", "-id", str(window), "-tree"], capture_output=True, text=True).stdout
    parent = next(line.split()[3] for line in tree.splitlines() if line.strip().startswith("Parent window id"))
    return client_geometry(parent)


def main():
    output = os.path.abspath(sys.argv[1])
    with ProgramCopy() as program:
        for book in UNDER_WAY:
            store(program, *book)
        process = program.start()
        window = wait_for_window(process)
        wait_until(lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                          text=True).stdout.strip() == window, "the window to be active")
        # Past the first layout pass and the list's first sorted paint.
        time.sleep(1)
        x, y, width, height = frame_of(window)
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", output],
                       check=True)


if __name__ == "__main__":
    main()
