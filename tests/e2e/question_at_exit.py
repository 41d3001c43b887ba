"""The tray's Exit while a question of the reader is open, in the real program on a desktop
whose tray is a StatusNotifier host on D-Bus (run through with-desktop.sh --sni): the host's
menu is not held back by the question. Open a book, press "Mark && Exit", choose the tray
menu's "Exit" while "Bookmarked!! Do you wish to Mark this Book as being Read?" is open, answer
Yes: the program ends once the question is answered, cleanly, with the answer stored.
"""

import re
import subprocess

from fx_e2e import (PROGRAM_KEY, VOLUMES, ProgramCopy, active_window, check, mark_and_exit, open_book, press,
                    query_value, show_volume, wait_for_window, wait_until, window_name, window_named)

VOLUME = "Stories"
BOOKS = VOLUMES[VOLUME]

WATCHER = ["--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher"]


def gdbus_call(*args):
    result = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True)
    check(result.returncode == 0, f"gdbus call {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def tray_item():
    """(bus name, object path) of the one item registered with the watcher, or None."""
    items = gdbus_call(*WATCHER, "--method", "org.freedesktop.DBus.Properties.Get",
                       "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
    found = re.findall(r"'([^']+)'", items)
    if not found:
        return None
    service, _, path = found[0].partition("/")
    return service, "/" + path if path else "/StatusNotifierItem"


def menu_item(service, menu, label):
    """The id of the item of the exported menu with this label."""
    layout = gdbus_call("--dest", service, "--object-path", menu, "--method",
                        "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
    match = re.search(r"\((\d+), \{[^}]*'label': <'" + re.escape(label) + r"'>", layout)
    check(match, f"no item {label!r} in the tray menu: {layout}")
    return match.group(1)


def main():
    with ProgramCopy() as program:
        show_volume(program, VOLUME)
        process = program.start()
        library = wait_for_window(process)
        service, item = wait_until(tray_item, "the tray icon to register with the StatusNotifier host")
        menu = re.search(r"<objectpath '([^']+)'>", gdbus_call(
            "--dest", service, "--object-path", item, "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem", "Menu")).group(1)
        exit_item = menu_item(service, menu, "Exit")

        reader = open_book(process, library, BOOKS)
        book_key = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{BOOKS[window_name(reader)]}"
        press("Next", "Next")
        mark_and_exit(reader)
        question = wait_until(lambda: window_named(process, {"Folionex"}), "the question")
        wait_until(lambda: active_window() == question, "the question to take the keyboard")

        # The tray menu's Exit, as the host sends it when the item is clicked.
        gdbus_call("--dest", service, "--object-path", menu, "--method", "com.canonical.dbusmenu.Event",
                   exit_item, "clicked", "<int32 0>", "uint32 0")
        check(process.poll() is None, f"the program ended under its open question: {process.returncode}")
        subprocess.run(["xdotool", "windowactivate", "--sync", question, "key", "Return"], check=True)
        check(process.wait(timeout=30) == 0, f"the program ended with {process.returncode}")
        check(int(query_value(program, "IsReading", book_key), 0) == 1, "the answer Yes was not stored")
        check(int(query_value(program, "BookMarkCurrent", book_key), 0) > 0, "the place was not stored")


if __name__ == "__main__":
    main()
    print("ok")
