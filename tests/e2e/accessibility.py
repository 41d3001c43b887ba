"""The real program as a screen reader sees it (run through with-accessibility.sh): the library's
buttons and book rows are found by name on the AT-SPI bus; "Open Book", pressed through its
accessible action after a row is selected through the list's table interface, opens the reader,
whose picture buttons and speed control are found by name; the auto-scroll button, pressed the
same way, shows the speed control.
"""

import pyatspi

from fx_e2e import ProgramCopy, check, wait_for_window, wait_until

LIBRARY_BUTTONS = ["Open Book", "Reset Book", "Options", "Hide", "Exit", "Folionex", "Quorvane"]
HEADERS = ["Book Title", "Author", "Reading?", "%", "Progress"]
READER_BUTTONS = [
    "Auto Scrolling (Key A)", "Reduce the Text size (Key X)", "Increase the Text size (Key Z)",
    "Search for some text...(Key F)", "Open the Printing screen", "Open the Print Preview screen",
    "Mark this book as Finished", "Close to the System Tray (Key Esc)", "Bookmark and Exit to the Library",
]


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus while being asked
            continue
    return None


def descendants(node):
    """Every accessible below node, depth first."""
    found = []
    stack = [node]
    while stack:
        current = stack.pop()
        try:
            children = list(current)
        except Exception:
            continue
        for child in reversed(children):
            if child is not None:
                found.append(child)
                stack.append(child)
    return found


def named(nodes, role, name):
    return next((node for node in nodes if node.getRole() == role and node.name == name), None)


def frame_named(app, names):
    return next((frame for frame in app if frame is not None and frame.name in names
                 and frame.getState().contains(pyatspi.STATE_SHOWING)), None)


def library_window(process):
    """The running program on the accessibility bus, and its library window there."""
    wait_for_window(process)
    app = wait_until(lambda: application(process.pid), "the program on the accessibility bus")
    library = wait_until(lambda: next((frame for frame in app if frame is not None
                                       and named(descendants(frame), pyatspi.ROLE_PUSH_BUTTON, "Open Book")),
                                      None), "the library window")
    return app, library


def main():
    # No process namespace: the bus knows the program by its pid as this script sees it, and
    # the test ends only the processes it started.
    with ProgramCopy() as program:
        process = program.start()
        app, library = library_window(process)
        nodes = descendants(library)
        for name in LIBRARY_BUTTONS:
            check(named(nodes, pyatspi.ROLE_PUSH_BUTTON, name) is not None, f"a button named {name!r}")
        box = next((node for node in nodes if node.getRole() == pyatspi.ROLE_COMBO_BOX), None)
        check(box is not None and box.name == "Show All Books", "the volume box reads its entry")
        labels = [target.name for relation in box.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        check(labels == ["Volume Selection:"], f"the volume box is labelled by its caption: {labels}")

        table = next((node for node in nodes if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                                                   pyatspi.ROLE_TABLE)), None)
        check(table is not None, "the book list is on the bus")
        grid = table.queryTable()
        wait_until(lambda: grid.nRows > 0, "the book list's rows")
        headers = [node.name for node in table if node is not None and node.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER]
        check(headers == HEADERS, f"the column headers: {headers}")
        rows = [[grid.getAccessibleAt(row, column).name for column in range(grid.nColumns)]
                for row in range(grid.nRows)]
        for cells in rows:
            check(all(cells[:3]), f"a row reads its title, author and status: {cells}")
            check(cells[2] in ("Yes", "No"), f"the status is read: {cells}")
            check(cells[4] == cells[3], f"the bar reads the percentage: {cells}")
        title = rows[0][0]
        check(any(node.name == title for node in table), f"the row {title!r} is found by name")

        check(grid.addRowSelection(0), "the first row is selected through the list")
        named(nodes, pyatspi.ROLE_PUSH_BUTTON, "Open Book").queryAction().doAction(0)

        reader = wait_until(lambda: frame_named(app, {title}), f"the reader of {title!r}")
        reader_nodes = descendants(reader)
        for name in READER_BUTTONS:
            check(named(reader_nodes, pyatspi.ROLE_PUSH_BUTTON, name) is not None, f"a reader button named {name!r}")
        speed = named(reader_nodes, pyatspi.ROLE_SLIDER, "Auto-scroll speed")
        check(speed is not None, "the speed control is named")

        auto = named(reader_nodes, pyatspi.ROLE_PUSH_BUTTON, "Auto Scrolling (Key A)")
        wait_until(lambda: auto.getState().contains(pyatspi.STATE_SENSITIVE), "the reader to take input")
        auto.queryAction().doAction(0)
        wait_until(lambda: speed.getState().contains(pyatspi.STATE_SHOWING), "the speed control to show")


if __name__ == "__main__":
    main()
