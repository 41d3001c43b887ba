"""The library's filter box in the real program (run through with-accessibility.sh): Ctrl+F
reaches it, letters typed on the keyboard narrow the list as the accessibility bus reads it (case
and accents ignored, title or author), Escape with text in the box brings every book back and
leaves the program running, and Escape in the empty box ends it.
"""

import os

import pyatspi

from accessibility import descendants, library_window
from fx_e2e import ProgramCopy, check, press, wait_for_window, wait_until

BOX_NAME = "Find a book by title or author"
ADDED = ["Émile Zola - Germinal.htm", "Anna Weiß - Große Straße.htm"]


def titles(table):
    grid = table.queryTable()
    return sorted(grid.getAccessibleAt(row, 0).name for row in range(grid.nRows))


def main():
    with ProgramCopy() as program:
        shelf = os.path.join(program.folder, "Books", "Shelf")
        os.makedirs(shelf, exist_ok=True)
        for name in ADDED:
            with open(os.path.join(shelf, name), "w", encoding="utf-8") as book:
                book.write("<html><body><p>A book.</p></body></html>")
        process = program.start()
        _, library = library_window(process)
        nodes = descendants(library)
        table = next(node for node in nodes if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                                                   pyatspi.ROLE_TABLE))
        box = next((node for node in nodes if node.getRole() == pyatspi.ROLE_TEXT and node.name == BOX_NAME), None)
        check(box is not None, f"a text box named {BOX_NAME!r}")
        every = wait_until(lambda: titles(table) if table.queryTable().nRows > len(ADDED) else None,
                           "the whole list")
        check("Germinal" in every and "Große Straße" in every, f"the added books are listed: {every}")

        wait_for_window(process)
        press("ctrl+f")
        wait_until(lambda: box.getState().contains(pyatspi.STATE_FOCUSED), "Ctrl+F to focus the filter box")
        press(*"EMILE")
        wait_until(lambda: titles(table) == ["Germinal"], "typing EMILE to leave only Germinal")
        press("Escape")
        wait_until(lambda: titles(table) == every, "Escape to bring every book back")
        check(process.poll() is None, "Escape with text in the box ended the program")

        press("s", "t", "r", "a", "s", "s", "e")
        wait_until(lambda: titles(table) == ["Große Straße"], "\"strasse\" to find Große Straße")
        press("ctrl+a", "BackSpace", "Escape")
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
