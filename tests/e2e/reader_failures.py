"""Books that cannot be shown and damaged reading state, in the real program on a desktop (run
through with-desktop.sh).

    reader_failures.py missing      a listed book removed before it is opened: "Cannot Load this
                                    Book!!!" at once, long before the load watchdog, then the
                                    library again with the book's place unchanged
    reader_failures.py tiny-window  a book whose stored reader window is 1 x 1 pixels opens in a
                                    window of the template's size, and stores a real one again
    reader_failures.py no-reader    a program folder without its reader module: opening a book
                                    says why the reader cannot start, and the library goes on
    reader_failures.py endless-pdf  a PDF whose load never ends: the program answers while the PDF
                                    probe works, says "Cannot Load this Book!!!" before the load
                                    watchdog, and leaves no probe and nothing busy
    reader_failures.py no-pdf-probe a program folder without its PDF probe: opening a PDF book
                                    says which helper is missing (read through the accessibility
                                    bus: run with with-accessibility.sh), and the library goes on
"""

import os
import shutil
import subprocess
import sys
import time

from fx_e2e import (PROGRAM_KEY, READER_TEMPLATE, ProgramCopy, check, client_geometry, is_enabled, is_viewable,
                    mark_and_exit, minimise, press, query_value, running_from, show_volume, wait_for_window,
                    wait_until, window_named)

VOLUME = "Damaged"
TITLE = "Jane Doe - Tested.htm"
SAMPLE = os.path.join("Stories", "Owen Tally - The Clockmaker's Apprentice.htm")
# Opening asks for the book 3 s after the reader shows; the watchdog would speak after 25 s.
SOON = 12
WATCHDOG = 25
PDF_TITLE = "Jane Doe - Tested.pdf"
SAMPLE_PDF = os.path.join("Guides", "Tobias Fenn - A Short Guide to Tea.pdf")
# A page tree that lists itself: Qt PDF never returns from its load.
ENDLESS_PDF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "hostile", "self-listing.pdf")
PDF_PROBE = "folionex-pdf-probe"


def reg(program, *args):
    subprocess.run([os.path.join(program.folder, "folionex-reg"), *args, "/f"], env=program.env, check=True,
                   capture_output=True)


def library_on_the_book(program, source=SAMPLE, title=TITLE):
    """A volume of its own holding one book, a copy of source (in the Books folder, or a path);
    the library opens on it."""
    books = os.path.join(program.folder, "Books")
    os.mkdir(os.path.join(books, VOLUME))
    shutil.copy(os.path.join(books, source), os.path.join(books, VOLUME, title))
    show_volume(program, VOLUME)
    return os.path.join(books, VOLUME, title)


def double_click_first_row(library):
    x, y, width, height = client_geometry(library)
    subprocess.run(["xdotool", "mousemove", str(x + 60), str(y + round(55 * height / 208) + 36),
                    "click", "--repeat", "2", "1"], check=True)


def open_first_row(process, library):
    double_click_first_row(library)
    return wait_until(lambda: window_named(process, {"Tested"}), "the reader window")


def missing():
    with ProgramCopy() as program:
        book = library_on_the_book(program)
        key = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{TITLE}"
        process = program.start()
        library = wait_for_window(process)
        wait_until(lambda: query_value(program, "Version", key) is not None, "the book to be listed")
        reg(program, "add", key, "/v", "BookMarkCurrent", "/t", "REG_DWORD", "/d", "777")
        os.remove(book)
        open_first_row(process, library)
        opened = time.monotonic()
        wait_until(lambda: window_named(process, {"Folionex"}), "Cannot Load this Book!!!", timeout=SOON)
        check(time.monotonic() - opened < SOON, "the message comes at once")
        # OK, and the library is back: a book never shown is not asked about.
        press("Return")
        wait_until(lambda: is_viewable(library), "the library to come back")
        check(window_named(process, {"Folionex"}) is None, "no bookmark question follows")
        check(query_value(program, "BookMarkCurrent", key) == "0x309", "the place is kept")
        check(query_value(program, "IsReading", key) in (None, "0x0"), "the book is not marked as being read")


def tiny_window():
    with ProgramCopy() as program:
        library_on_the_book(program)
        key = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{TITLE}"
        for name, value in [("Version", 1), ("IsReading", 1), ("WindowRect.X", 300), ("WindowRect.Y", 200),
                            ("WindowRect.CX", 1), ("WindowRect.CY", 1)]:
            reg(program, "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value))
        process = program.start()
        library = wait_for_window(process)
        reader = open_first_row(process, library)
        wait_until(lambda: is_enabled(reader), "the reader to take input")
        _, _, width, height = client_geometry(reader)
        check(is_viewable(reader) and width > READER_TEMPLATE[0] and height > READER_TEMPLATE[1],
              f"the reader shows at the template's size: {width} x {height}")
        mark_and_exit(reader)
        wait_until(lambda: is_viewable(library), "the library to come back")
        stored = (int(query_value(program, "WindowRect.CX", key), 0), int(query_value(program, "WindowRect.CY", key), 0))
        check(stored[0] >= width and stored[1] >= height, f"a real window is stored: {stored}")


def no_reader():
    with ProgramCopy() as program:
        library_on_the_book(program)
        os.remove(os.path.join(program.folder, "folionex-reader.so"))
        key = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{TITLE}"
        process = program.start()
        library = wait_for_window(process)
        wait_until(lambda: query_value(program, "Version", key) is not None, "the book to be listed")
        for attempt in range(2):
            double_click_first_row(library)
            wait_until(lambda: window_named(process, {"Folionex"}), f"the reader cannot start (try {attempt + 1})")
            press("Return")
            wait_until(lambda: is_viewable(library) and not window_named(process, {"Folionex"}),
                       "the library to come back")
        check(process.poll() is None, "the program goes on")
        check(query_value(program, "IsReading", key) in (None, "0x0"), "the book is not marked as being read")


def window_thread_seconds(pid):
    """The processor time the process's first thread, the window's, has used so far."""
    with open(f"/proc/{pid}/task/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def endless_pdf():
    with ProgramCopy() as program:
        library_on_the_book(program, ENDLESS_PDF, PDF_TITLE)
        probe = os.path.join(program.folder, PDF_PROBE)
        process = program.start()
        library = wait_for_window(process)
        reader = open_first_row(process, library)
        opened = time.monotonic()
        wait_until(lambda: running_from(probe), "the PDF probe to load the book")
        # The program answers meanwhile: a second start's wake brings the minimised reader back.
        minimise(reader)
        check(subprocess.run([program.executable], env=program.env, timeout=30).returncode == 0,
              "a second start failed")
        wait_until(lambda: is_viewable(reader), "the reader to come back on the wake")
        check(running_from(probe), "the probe was still at work while the program answered")
        wait_until(lambda: window_named(process, {"Folionex"}), "Cannot Load this Book!!!", timeout=WATCHDOG)
        check(time.monotonic() - opened < WATCHDOG, "the message comes before the load watchdog")
        check(not running_from(probe), "the probe is gone")
        # Where the load once ran on the window's thread, that thread stayed busy for good. (The
        # loading page's animation keeps the renderer's own threads at work without a GPU.)
        used = window_thread_seconds(process.pid)
        time.sleep(2)
        check(window_thread_seconds(process.pid) - used < 1, "the window's thread rests while the message shows")
        press("Return")
        wait_until(lambda: is_viewable(library), "the library to come back")


def no_pdf_probe():
    # Here alone: the other scenarios run on any Python, without the system's pyatspi.
    import pyatspi
    from accessibility import application, descendants

    def message(app):
        """The labels of the program's message box on the screen; none while there is none."""
        for frame in app:
            try:
                if frame is not None and frame.name == "Folionex" and frame.getState().contains(pyatspi.STATE_SHOWING):
                    return [node.name for node in descendants(frame) if node.getRole() == pyatspi.ROLE_LABEL]
            except Exception:  # a window that left the bus while being asked
                continue
        return None

    with ProgramCopy() as program:
        library_on_the_book(program, SAMPLE_PDF, PDF_TITLE)
        probe = os.path.join(program.folder, PDF_PROBE)
        os.remove(probe)
        process = program.start()
        library = wait_for_window(process)
        app = wait_until(lambda: application(process.pid), "the program on the accessibility bus")
        open_first_row(process, library)
        texts = wait_until(lambda: message(app), "the message", timeout=SOON)
        expected = f"Cannot Load this Book!!!\n\nThis program's helper for PDF books is missing:\n{probe}"
        check(expected in texts, f"the message reads: {texts}")
        press("Return")
        wait_until(lambda: is_viewable(library), "the library to come back")
        check(process.poll() is None, "the program goes on")


if __name__ == "__main__":
    {"missing": missing, "tiny-window": tiny_window, "no-reader": no_reader, "endless-pdf": endless_pdf,
     "no-pdf-probe": no_pdf_probe}[sys.argv[1]]()
