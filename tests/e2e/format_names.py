"""Book names built to abuse format strings or to reorder what is read, in the real program as
the accessibility bus shows it (run through with-accessibility.sh): the library lists their
titles and authors letter for letter (a bidirectional control shows as U+FFFD), a damaged book
of such a name says exactly "Cannot Load this Book!!!" and closes without asking more, and the
reader of a good one carries its title unchanged. Two thousand volumes, made in no order, are
listed by name.
"""

import os
import random
import shutil

import pyatspi

from accessibility import descendants, frame_named, library_window, named
from fx_e2e import ProgramCopy, check, wait_until

VOLUME = "%s%n%x"
GOOD = ("%s%n%x", "Title %d%p %1")        # author, title
BROKEN = ("%n%s%x%n", "%x%n%s%s%s%s")
BIDI = ("Mallory", "Invoice\u202efdp")
BIDI_SHOWN = ("Mallory", "Invoice\ufffdfdp")
MANY_VOLUMES = [f"V{number}" for number in range(1, 2001)] + ["aardvark", "Zebra"]
SAMPLE = os.path.join("Stories", "Owen Tally - The Clockmaker's Apprentice.htm")


def rows(table):
    grid = table.queryTable()
    return [[grid.getAccessibleAt(row, column).name for column in range(2)] for row in range(grid.nRows)]


def open_row(library_nodes, table, author_title):
    """Selects the row of the book through the list and presses Open Book."""
    index = rows(table).index([author_title[1], author_title[0]])
    check(table.queryTable().addRowSelection(index), f"row {author_title} selected")
    named(library_nodes, pyatspi.ROLE_PUSH_BUTTON, "Open Book").queryAction().doAction(0)


def texts(node):
    """The labels of a window; none once it has gone from the bus."""
    try:
        return [child.name for child in descendants(node) if child.getRole() == pyatspi.ROLE_LABEL]
    except Exception:
        return []


def main():
    with ProgramCopy() as program:
        books = os.path.join(program.folder, "Books")
        os.mkdir(os.path.join(books, VOLUME))
        shutil.copy(os.path.join(books, SAMPLE), os.path.join(books, VOLUME, f"{GOOD[0]} - {GOOD[1]}.htm"))
        with open(os.path.join(books, VOLUME, f"{BROKEN[0]} - {BROKEN[1]}.epub"), "wb") as broken:
            broken.write(b"PK\x03\x04 not a zip at all")
        shutil.copy(os.path.join(books, SAMPLE), os.path.join(books, VOLUME, f"{BIDI[0]} - {BIDI[1]}.htm"))
        made = list(MANY_VOLUMES)
        random.shuffle(made)
        for volume in made:
            os.mkdir(os.path.join(books, volume))
        expected_volumes = ["Show All Books"] + sorted(
            [name for name in os.listdir(books) if os.path.isdir(os.path.join(books, name))],
            key=lambda name: (name.encode().lower(), name.encode()))

        process = program.start()
        app, library = library_window(process)
        nodes = descendants(library)
        table = next(node for node in nodes if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                                                   pyatspi.ROLE_TABLE))
        wait_until(lambda: [GOOD[1], GOOD[0]] in rows(table) and [BROKEN[1], BROKEN[0]] in rows(table)
                   and [BIDI_SHOWN[1], BIDI_SHOWN[0]] in rows(table),
                   f"the rows of the books named by formats: {rows(table)}")
        box = next(node for node in nodes if node.getRole() == pyatspi.ROLE_COMBO_BOX)
        items = next(node for node in descendants(box) if node.getRole() == pyatspi.ROLE_LIST)
        shown_volumes = [item.name for item in items if item is not None and item.getRole() == pyatspi.ROLE_LIST_ITEM]
        check(shown_volumes == expected_volumes,
              f"the volumes in the box: {shown_volumes[:8]}... ({len(shown_volumes)}, {len(expected_volumes)} expected)")

        # The damaged book: its message, word for word, and the library again: nothing to ask.
        open_row(nodes, table, BROKEN)
        message = wait_until(lambda: next((frame for frame in app if frame is not None and frame.name == "Folionex"
                                           and frame.getState().contains(pyatspi.STATE_SHOWING)
                                           and texts(frame)), None), "the message")
        check("Cannot Load this Book!!!" in texts(message) and not any("%" in text for text in texts(message)),
              f"the message reads: {texts(message)}")
        named(descendants(message), pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
        wait_until(lambda: library.getState().contains(pyatspi.STATE_SHOWING), "the library to come back")
        check(not any(frame is not None and frame.name == "Folionex" and frame.getState().contains(pyatspi.STATE_SHOWING)
                      and texts(frame) for frame in app), "no question follows")

        # The good book: the reader's title is the book's, letter for letter.
        open_row(descendants(library), table, GOOD)
        wait_until(lambda: frame_named(app, {GOOD[1]}), f"the reader titled {GOOD[1]!r}")


if __name__ == "__main__":
    main()
