"""The library of the real program follows its Books folder while it runs (run through
with-accessibility.sh): a book copied into a volume shows its row, with its first state stored,
and the selected row stays selected; a volume copied in shows its books; a book deleted leaves
the list and keeps its stored state; while a book is open in the reader the reader stays as it
is, and the list follows once it closes. Rows are read from the list's table on the AT-SPI bus,
as a screen reader reads them.
"""

import os
import shutil
import time

import pyatspi

from accessibility import descendants, frame_named, library_window, named
from fx_e2e import (PROGRAM_KEY, ProgramCopy, answer_question, check, is_enabled, mark_and_exit, query_value, wait_until,
                    window_named)

REAL_PDF = "/usr/share/doc/libtasn1-doc/libtasn1.pdf"
COPIED = "Nikos Mavrogiannopoulos - GNU Libtasn1 Manual.pdf"
# Long enough for a loaded desktop; the program itself takes under two seconds.
FOLLOW_TIMEOUT = 15


def titles(grid):
    """The rows' titles, read again when the list was refilled while being read."""
    while True:
        cells = [grid.getAccessibleAt(row, 0) for row in range(grid.nRows)]
        if None not in cells:
            return [cell.name for cell in cells]


def selected_title(grid):
    return next((grid.getAccessibleAt(row, 0).name for row in range(grid.nRows) if grid.isRowSelected(row)), None)


def stored(program, volume, file):
    return query_value(program, "Version", f"{PROGRAM_KEY}\\Books\\{volume}\\{file}") == "0x1"


def main():
    with ProgramCopy() as program:
        books = os.path.join(program.folder, "Books")
        process = program.start()
        app, library = library_window(process)
        nodes = descendants(library)
        table = next(node for node in nodes if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                                                  pyatspi.ROLE_TABLE))
        grid = table.queryTable()
        before = wait_until(lambda: titles(grid) or None, "the book list's rows")
        check(grid.addRowSelection(len(before) - 1), "the last row is selected through the list")
        selected = selected_title(grid)

        shutil.copy(REAL_PDF, os.path.join(books, "Essays", COPIED))
        wait_until(lambda: "GNU Libtasn1 Manual" in titles(grid), "the copied book's row", FOLLOW_TIMEOUT)
        check(selected_title(grid) == selected, f"the selection moved from {selected!r} to {selected_title(grid)!r}")
        wait_until(lambda: stored(program, "Essays", COPIED), "the copied book's first state to be stored")

        shelf = os.path.join(program.root, "Shelf")
        os.mkdir(shelf)
        for n in range(30):
            shutil.copy(os.path.join(books, "Essays", "Ada Quill - On Walking Slowly.htm"),
                        os.path.join(shelf, f"Writer {n} - Shelf Book {n}.htm"))
        shutil.copytree(shelf, os.path.join(books, "Shelf"))
        wait_until(lambda: len(titles(grid)) == len(before) + 31, "the copied volume's rows", FOLLOW_TIMEOUT)

        os.remove(os.path.join(books, "Essays", COPIED))
        wait_until(lambda: "GNU Libtasn1 Manual" not in titles(grid), "the deleted book's row to go", FOLLOW_TIMEOUT)
        check(stored(program, "Essays", COPIED), "the deleted book's stored state went")
        check(selected_title(grid) == selected, "the selection was lost")

        # A book open in the reader: the list waits for it.
        grid.addRowSelection(titles(grid).index(before[0]))
        named(descendants(library), pyatspi.ROLE_PUSH_BUTTON, "Open Book").queryAction().doAction(0)
        wait_until(lambda: frame_named(app, {before[0]}), f"the reader of {before[0]!r}")
        shutil.copy(REAL_PDF, os.path.join(books, "Guides", COPIED))
        shutil.rmtree(os.path.join(books, "Shelf"))
        # Past the time the list takes to follow: a fixed wait, for what must not happen.
        time.sleep(4)
        check(not stored(program, "Guides", COPIED), "the list was refilled under the open reader")
        check(frame_named(app, {before[0]}) is not None, "the reader went while the folder changed")
        window = window_named(process, {before[0]})
        wait_until(lambda: is_enabled(window), "the reader to take input")
        mark_and_exit(window)
        answer_question(process)
        expected = sorted(before + ["GNU Libtasn1 Manual"])
        wait_until(lambda: sorted(titles(grid)) == expected, "the list to follow the folder once the reader closed",
                   FOLLOW_TIMEOUT)
        check(stored(program, "Guides", COPIED), "the book added while reading was not stored")


if __name__ == "__main__":
    main()
