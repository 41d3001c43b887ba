"""The reader's contents and colour schemes in the real program on a desktop (run through
with-desktop.sh): a jump by the contents (key C), the schemes (key N) kept across a restart of
the program, and Mark && Exit storing the place jumped to.

    evening_reader.py [PICTURES_FOLDER]

With a folder, the reader is saved there in each scheme (reader-day.png, reader-sepia.png,
reader-night.png).
"""

import os
import shutil
import sys
import time

from fx_e2e import (PROGRAM_KEY, ProgramCopy, active_window, answer_question, book_probe, check, click_at, client_geometry,
                    first_row, is_enabled, is_viewable, mark_and_exit, open_book, pixel, press, query_value,
                    screenshot, show_volume, wait_for_window, wait_until, window_named)

VOLUME = "Evening"
FILE = "Owen Tally - The Clockmaker's Apprentice.htm"
TITLE = {"The Clockmaker's Apprentice"}
KEY = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{FILE}"


def number(text):
    return int(text, 16) if text and text.startswith("0x") else int(text or 0)


def lightness(reader):
    r, g, b = pixel(*book_probe(reader))
    return (r + g + b) / 3


def save(reader, folder, name):
    if folder:
        time.sleep(1)  # the engine repaints in its own time
        screenshot(client_geometry(reader), os.path.join(folder, name))


def main():
    pictures = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    with ProgramCopy() as program:
        books = os.path.join(program.folder, "Books")
        os.mkdir(os.path.join(books, VOLUME))
        shutil.copy(os.path.join(books, "Stories", FILE), os.path.join(books, VOLUME, FILE))
        show_volume(program, VOLUME)

        process = program.start()
        library = wait_for_window(process)
        reader = open_book(process, library, TITLE)

        # The contents by keyboard alone: the title, then its chapters; the second chapter.
        press("c")
        contents = wait_until(lambda: window_named(process, {"Contents"}), "the contents")
        press("Down", "Down", "Return")
        wait_until(lambda: not is_viewable(contents), "the contents to close")
        save(reader, pictures, "reader-day.png")
        day = lightness(reader)

        press("n")
        wait_until(lambda: number(query_value(program, "ColourScheme")) == 1, "Sepia to be kept")
        save(reader, pictures, "reader-sepia.png")
        press("n")
        wait_until(lambda: number(query_value(program, "ColourScheme")) == 2, "Night to be kept")
        wait_until(lambda: lightness(reader) < 60, "the page to go dark")
        save(reader, pictures, "reader-night.png")
        check(day > 200, f"the book shows light by day ({day})")

        # Mark && Exit keeps the place the contents went to.
        mark_and_exit(reader)
        answer_question(process)
        wait_until(lambda: number(query_value(program, "BookMarkCurrent", KEY)) > 0, "the place to be stored")
        place = number(query_value(program, "BookMarkCurrent", KEY))

        # A new start of the program opens the book at that place, in Night from the start.
        process.kill()
        process.wait()
        process = program.start()
        library = wait_for_window(process)
        wait_until(lambda: active_window() == library, "the library to be active")
        time.sleep(1)  # past the list's first fill
        click_at(*first_row(library), repeat=2)
        reader = wait_until(lambda: window_named(process, TITLE), "the reader window", timeout=60)
        wait_until(lambda: is_enabled(reader), "the reader to take input")
        check(lightness(reader) < 60, "the book opens in Night after a new start")
        check(number(query_value(program, "ColourScheme")) == 2, "Night stays stored")
        check(place > 0, "a place was stored")


if __name__ == "__main__":
    main()
