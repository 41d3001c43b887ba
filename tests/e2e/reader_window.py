"""The road of one book in the real program on a desktop (run through with-desktop.sh): open a
sample book from the library, see the loading page give way to the book, read a little, close
with "Mark && Exit" answering the question, find the place stored and the library back; open
it again and find the window where it was and the book at the same place.

    reader_window.py [--screenshot OUTPUT.png]   also saves the reader, frame included
    reader_window.py pdf [--screenshot ...]      the same with the sample PDF book, whose row
                                                 then shows its progress bar
"""

import os
import subprocess
import sys
import time

from fx_e2e import (ProgramCopy, check, click_at, client_geometry, frame_of, is_viewable, managed_windows,
                    query_value, visible_windows, wait_for_window, wait_until)

# The library shows one volume of the sample library; its books by title.
VOLUMES = {
    "Stories": {
        "The Lighthouse Keeper's Garden": "Marie-Claire Dubois - The Lighthouse Keeper's Garden.htm",
        "The Clockmaker's Apprentice": "Owen Tally - The Clockmaker's Apprentice.htm",
    },
    "Guides": {"A Short Guide to Tea": "Tobias Fenn - A Short Guide to Tea.pdf"},
}
PROGRAM_KEY = "HKCU\\Software\\Quorvane\\Folionex"
# The reader's template in dialog units: client size, and the "Mark && Exit" button.
READER_TEMPLATE = (381, 269)
MARK_AND_EXIT = (340, 4, 36, 32)
# Where the book lies in the reader with the strip shown: 10 pixels in, 80 down.
BOOK_AREA = (10, 80)


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


def window_named(process, names):
    """A window of the process on the screen (not its tray icon) with one of these names."""
    managed = managed_windows()
    return next((window for window in visible_windows(process.pid)
                 if int(window) in managed and window_name(window) in names), None)


def press(*keys):
    """Keys typed into the active window."""
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def show_volume(program, volume):
    """Makes the library open on the volume: its place in the volume box is the folder's place
    in the Books folder's listing, after "Show All Books"."""
    books = os.path.join(program.folder, "Books")
    volumes = [name for name in os.listdir(books) if os.path.isdir(os.path.join(books, name))]
    subprocess.run([os.path.join(program.folder, "folionex-reg"), "add", PROGRAM_KEY, "/v", "BookSortNdx",
                    "/t", "REG_DWORD", "/d", str(volumes.index(volume) + 1), "/f"],
                   env=program.env, check=True, capture_output=True)


def pixel(x, y):
    """The colour of the screen at (x, y) as (red, green, blue), each 0 to 255."""
    text = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    values = text.splitlines()[1].split("(")[1].split(")")[0].split(",")
    return tuple(int(float(v)) for v in values[:3])


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def darkest(x, y, width, height):
    """The lowest grey level (0 to 255) of a part of the screen."""
    return int(subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                               "-colorspace", "Gray", "-depth", "8", "-format", "%[min]", "info:"],
                              capture_output=True, text=True, check=True).stdout.split(".")[0])


def is_enabled(reader):
    """The reader takes input once the book has loaded: "Hide Options" then has black text
    rather than grey."""
    x, y, width, height = client_geometry(reader)
    return darkest(x + 12, y + height - 28, 90, 20) < 60


def stored_window(program, book_key):
    """The reader's rectangle stored for the book: (x, y, width, height) of its frame, from the
    four values WindowRect.X, .Y, .CX and .CY, each of which must be there."""
    values = [query_value(program, "WindowRect." + part, book_key) for part in ("X", "Y", "CX", "CY")]
    check(None not in values, f"the window's rectangle is stored: {values}")
    return tuple(int(value, 0) for value in values)


def first_row(library):
    """A point at the left of the library's first row."""
    x, y, width, height = client_geometry(library)
    return x + 60, y + round(55 * height / 208) + 36


def bar_fill(library):
    """How many pixels of the first row's progress bar are filled."""
    x, y, width, height = client_geometry(library)
    _, row = first_row(library)
    left, right = x + round(width * 0.78), x + round(width * 0.97)
    text = subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x1+{left}+{row}", "+repage",
                           "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    filled = 0
    for line in text.splitlines()[1:]:
        red, green, blue = (int(float(v)) for v in line.split("(")[1].split(")")[0].split(",")[:3])
        filled += red < 110 and blue > 150
    return filled


def open_book(process, library, books):
    """Double-clicks the first row and waits for the reader to show the book itself, light
    after the dark loading page."""
    click_at(*first_row(library), repeat=2)
    reader = wait_until(lambda: window_named(process, books), "the reader window")
    check(not is_viewable(library), "the library stays on screen while the book is open")
    rx, ry, _, _ = client_geometry(reader)
    probe = (rx + BOOK_AREA[0] + 40, ry + BOOK_AREA[1] + 20)  # the loading page is dark blue at the top
    wait_until(lambda: sum(pixel(*probe)) < 400, "the loading page")
    wait_until(lambda: sum(pixel(*probe)) > 600, "the book to replace the loading page")
    wait_until(lambda: is_enabled(reader), "the reader to take input")
    return reader


def mark_and_exit(reader):
    x, y, width, height = client_geometry(reader)
    left, top, w, h = MARK_AND_EXIT
    click_at(x + round((left + w / 2) * width / READER_TEMPLATE[0]),
             y + round((top + h / 2) * height / READER_TEMPLATE[1]))


def main():
    args = sys.argv[1:]
    screenshot = args[args.index("--screenshot") + 1] if "--screenshot" in args else None
    pdf = "pdf" in args
    volume = "Guides" if pdf else "Stories"
    books = VOLUMES[volume]
    with ProgramCopy() as program:
        show_volume(program, volume)
        process = program.start()
        library = wait_for_window(process)
        library_placed = (client_geometry(library), frame_of(library))
        if pdf:
            time.sleep(1)  # the list's first paint
            check(bar_fill(library) == 0, f"an unread book shows no progress: {bar_fill(library)}")
        reader = open_book(process, library, books)
        book_key = f"{PROGRAM_KEY}\\Books\\{volume}\\{books[window_name(reader)]}"
        placed = frame_of(reader)
        if screenshot:
            x, y, width, height = placed
            subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                            os.path.abspath(screenshot)], check=True)

        # The speed keys are the main row's keys whatever the layout types with them: on a
        # French keyboard the key of 1 types "&".
        subprocess.run(["setxkbmap", "fr"], check=True)
        try:
            press("ampersand")
        finally:
            subprocess.run(["setxkbmap", "us"], check=True)

        # Read a little, then close: an unread book asks whether it is being read.
        press("Next", "Next")
        mark_and_exit(reader)
        question = wait_until(lambda: window_named(process, {"Folionex"}), "the question")
        wait_until(lambda: active_window() == question, "the question to take the keyboard")
        press("Return")
        wait_until(lambda: is_viewable(library), "the library to come back")
        library_back = lambda: (client_geometry(library), frame_of(library))
        try:
            wait_until(lambda: library_back() == library_placed, "the library to come back in place", timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{error}: {library_back()} for {library_placed}") from None
        bookmark = int(query_value(program, "BookMarkCurrent", book_key), 0)
        check(bookmark > 0, f"the place is stored: {bookmark}")
        check(int(query_value(program, "IsReading", book_key), 0) == 1, "the book is being read")
        check(int(query_value(program, "ScollTime", book_key), 0) == 594, "the key of 1 set the slowest speed")
        stored_rect = stored_window(program, book_key)
        if pdf:
            percent = int(query_value(program, "Percentage Complete", book_key), 0)
            check(0 < percent < 100, f"the percentage is stored: {percent}")
            # The bar is 95 pixels wide in the list's own units; its fill follows the percentage.
            wait_until(lambda: bar_fill(library) > 10, f"the row's bar to show {percent} %")

        # Again: the same frame on the screen, the same place in the book.
        reader = open_book(process, library, books)
        # On a busy machine the window manager may frame the window a moment late.
        wait_until(lambda: frame_of(reader) == placed, f"the reader to reopen where it was, {placed}")
        press("shift+9")  # Shift types "(" with the key of 9; the key is still 9
        mark_and_exit(reader)
        wait_until(lambda: is_viewable(library), "the library to come back")
        check(int(query_value(program, "BookMarkCurrent", book_key), 0) == bookmark, "the place is kept")
        check(int(query_value(program, "ScollTime", book_key), 0) == 53, "Shift+9 set the speed of 9")
        check(stored_window(program, book_key) == stored_rect, "the window is kept")


if __name__ == "__main__":
    main()
