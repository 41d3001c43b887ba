"""Book names built to abuse format strings, in the real program as the accessibility bus shows
it (run through with-accessibility.sh): the library lists their titles and authors letter for
letter, a damaged book of such a name says exactly "Cannot Load this Book!!!", and the reader of
a good one carries its title unchanged.
"""

import os
import shutil

import pyatspi

from accessibility import descendants, frame_named, library_window, named
from fx_e2e import ProgramCopy, check, wait_until

VOLUME = "%s%n%x"
GOOD = ("%s%n%x", "Title %d%p %1")        # author, title
BROKEN = ("%n%s%x%n", "%x%n%s%s%s%s")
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

        process = program.start()
        app, library = library_window(process)
        nodes = descendants(library)
        table = next(node for node in nodes if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                                                   pyatspi.ROLE_TABLE))
        wait_until(lambda: [GOOD[1], GOOD[0]] in rows(table) and [BROKEN[1], BROKEN[0]] in rows(table),
                   f"the rows of the books named by formats: {rows(table)}")

        # The damaged book: its message, word for word, then the question of an unread book.
        open_row(nodes, table, BROKEN)
        message = wait_until(lambda: next((frame for frame in app if frame is not None and frame.name == "Folionex"
                                           and frame.getState().contains(pyatspi.STATE_SHOWING)
                                           and texts(frame)), None), "the message")
        check("Cannot Load this Book!!!" in texts(message) and not any("%" in text for text in texts(message)),
              f"the message reads: {texts(message)}")
        named(descendants(message), pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
        question = wait_until(lambda: next((frame for frame in app if frame is not None and frame.name == "Folionex"
                                            and frame.getState().contains(pyatspi.STATE_SHOWING)
                                            and "Cannot Load this Book!!!" not in texts(frame)
                                            and texts(frame)), None), "the question")
        check("Bookmarked!! Do you wish to Mark this Book as being Read?" in texts(question),
              f"the question reads: {texts(question)}")
        named(descendants(question), pyatspi.ROLE_PUSH_BUTTON, "No").queryAction().doAction(0)
        wait_until(lambda: library.getState().contains(pyatspi.STATE_SHOWING), "the library to come back")

        # The good book: the reader's title is the book's, letter for letter.
        open_row(descendants(library), table, GOOD)
        wait_until(lambda: frame_named(app, {GOOD[1]}), f"the reader titled {GOOD[1]!r}")


if __name__ == "__main__":
    main()
