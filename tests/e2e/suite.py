"""The whole road of a book on the installed program: the build is installed with
`cmake --install` into a temporary folder and every scenario runs the program from there, on a
private desktop with a window manager, a tray host and an accessibility bus, driven by keys and
clicks only and watched through its windows, screenshots, the accessibility tree and the
installed folionex-reg. One program start per scenario (a second start or the Kill verb being
what a scenario is about); each starts from settings of its own.

    suite.py BUILD_FOLDER NEXT_PROGRAM [SCENARIO...] [--screenshot OUTPUT.png]

NEXT_PROGRAM is the program built at a later version, for the update. Without SCENARIO every
scenario runs; --screenshot saves the reader of the "read" scenario, frame included.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fx_e2e import (ANIMATION_S, FINISHED, PROGRAM_KEY, RESET_BOOK, SAMPLE_BOOKS, TRAY, VOLUMES, LibraryWindow,  # noqa: E402
                    ProgramCopy, active_window, answer_question, book_view, check, click_at,
                    click_icon, click_in_template, ended_by_kill, filled_pixels, first_row, frame_of,
                    isolate_processes, is_viewable, managed_windows, mark_and_exit, minimise, open_book,
                    press, query_value, reg, READER_TEMPLATE, screen_digest, screenshot, show_volume,
                    stored_window, tray_menu_choose, visible_windows, wait_for_icon, wait_until, window_name)
from install_layout import exec_arguments, read_entry  # noqa: E402
from made_books import MADE_VOLUMES, make_volume  # noqa: E402


SERVER = os.path.join(HERE, "..", "fixtures", "update", "update_server.py")
# Books from other shops, each in a volume of its own that its scenario adds to the installed
# sample library: Kindle books (MOBI 6 and KF8) made by the fixtures' generators, a DjVu of
# twelve pages.
FIXTURES = os.path.join(HERE, "..", "fixtures")
ADDED_VOLUMES = {
    "Kindle": {"The Long Lighthouse": "Ada Quill - The Long Lighthouse.mobi"},
    "KF8": {"The Long Lighthouse": "Ada Quill - The Long Lighthouse.azw3"},
    "Scans": {"Harbour Lights": "Old Press - Harbour Lights.djvu"},
}
VOLUMES.update(ADDED_VOLUMES)
# The fixtures' generator of each kind of Kindle book.
KINDLE_GENERATORS = {".mobi": "make_mobi.py", ".azw3": "make_azw3.py"}
# The sample library's volumes and those the scenarios add or make.
ALL_VOLUMES = {**VOLUMES, **MADE_VOLUMES}
LIBRARY_NAMES = ("Please Select a Book.....", "Folionex v1.46")
# The vendor's web server when none is set (library/VendorSite.h).
DEFAULT_VENDOR_SITE = "https://www.quorvane.example"


class UpdateServer:
    """The vendor's server on 127.0.0.1, offering this very version, and the requests it saw."""

    def __init__(self, program):
        folder = os.path.join(program.root, "server", "Folionex")
        os.makedirs(folder)
        with open(os.path.join(folder, "update.txt"), "w") as f:
            f.write("1.46")
        self.log = os.path.join(program.root, "requests.log")
        open(self.log, "w").close()
        self.process = subprocess.Popen([sys.executable, SERVER, "--root", os.path.dirname(folder), "--log", self.log],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        program.processes.append(self.process)
        self.address = f"http://127.0.0.1:{int(self.process.stdout.readline())}"
        reg(program, "add", PROGRAM_KEY, "/v", "VendorSite", "/t", "REG_SZ", "/d", self.address, "/f")

    def requests(self):
        with open(self.log) as f:
            return f.read().split()


class VendorSite:
    """The vendor's own web server as the program knows it by default: its name leads to
    127.0.0.1 here (the suite's private network and hosts file), where this listener counts
    every connection made to its HTTPS port and closes it."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 443))
        self.connections = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:  # closed
                return
            self.connections += 1
            connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()


def redirect_vendor_site():
    """Points the vendor's web server's name at 127.0.0.1 in this mount namespace alone."""
    with open("/etc/hosts") as f:
        hosts = f.read()
    handle, path = tempfile.mkstemp(prefix="fx-suite-hosts-")
    with os.fdopen(handle, "w") as f:
        f.write(hosts + "\n127.0.0.1 " + urllib.parse.urlsplit(DEFAULT_VENDOR_SITE).hostname + "\n")
    try:
        subprocess.run(["mount", "--bind", path, "/etc/hosts"], check=True)
    finally:
        os.unlink(path)


class InstalledProgram(ProgramCopy):
    """The build installed into a temporary folder. When a scenario fails, the windows on the
    screen and a picture of it (left in the temporary folder) are shown before the program ends."""

    def __init__(self, build):
        super().__init__(install_from=build)

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            picture = os.path.join(tempfile.gettempdir(), f"fx-suite-{os.getpid()}-{int(time.time())}.png")
            subprocess.run(["import", "-window", "root", picture], capture_output=True)
            windows = subprocess.run(["wmctrl", "-l", "-p"], capture_output=True, text=True).stdout
            alive = [process.pid for process in self.processes if process.poll() is None]
            print(f"failed with processes {alive} running; the windows on the screen:\n{windows}"
                  f"the screen: {picture}", flush=True)
        return super().__exit__(kind, value, traceback)


def prepare(program, volume=None):
    """Settings of a user who has run the program before, asking the local server, with the
    library open on the volume."""
    server = UpdateServer(program)
    reg(program, "add", PROGRAM_KEY, "/v", "AutoStart", "/t", "REG_DWORD", "/d", "0", "/f")
    if volume:
        show_volume(program, volume)
    return server


def library_of(program, process):
    """The library window, found by its name among the process's managed windows."""
    def library():
        check(process.poll() is None, f"the program ended with {process.returncode}")
        return next((w for w in visible_windows(process.pid) if window_name(w).startswith(LIBRARY_NAMES)), None)
    return LibraryWindow(program, process, wait_until(library, "the library window"))


def book_key(volume, title):
    return f"{PROGRAM_KEY}\\Books\\{volume}\\{ALL_VOLUMES[volume][title]}"


def stored(program, name, key):
    value = query_value(program, name, key)
    return None if value is None else int(value, 0)


# The accessibility modules are imported where they are used: the bus they connect to exists
# only once the suite runs on its desktop.

def pump_accessibility_events():
    """Handles the accessibility bus's pending signals: the library's view of the bus (its
    list of programs, the names it keeps) is brought up to date only by them, and nothing else
    runs its event loop here."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def book_table(process):
    """The book list on the accessibility bus, as a table."""
    import pyatspi
    from accessibility import application, descendants

    def program():
        pump_accessibility_events()
        return application(process.pid)
    app = wait_until(program, "the program on the accessibility bus")
    for frame in app:
        if frame is None or not frame.getState().contains(pyatspi.STATE_SHOWING):
            continue
        table = next((node for node in descendants(frame)
                      if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE)), None)
        if table is not None:
            return table.queryTable()
    return None


def rows(process):
    """The book list's rows as the accessibility bus reads them: title, author, status,
    percentage and the bar's text."""
    grid = book_table(process)
    if grid is None:
        return []
    return [[grid.getAccessibleAt(row, column).name for column in range(grid.nColumns)]
            for row in range(grid.nRows)]


def bar_of(process, title):
    """How many pixels of the title's progress bar are filled, and the width of its cell;
    None while the list has no such row."""
    import pyatspi
    grid = book_table(process)
    row = next((row for row in range(grid.nRows) if grid.getAccessibleAt(row, 0).name == title), None) if grid else None
    if row is None:
        return None
    cell = grid.getAccessibleAt(row, grid.nColumns - 1).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return filled_pixels(cell.x, cell.y + cell.height // 2, cell.width), cell.width


def bar_shows(process, title, percent):
    """Waits for the title's progress bar to fill in proportion to percent, within a few
    pixels of its frame and margins."""
    def shows():
        bar = bar_of(process, title)
        return bar is not None and abs(bar[0] - percent * (bar[1] - 3) / 100) <= 4
    try:
        wait_until(shows, f"the bar of {title!r} to show {percent} %")
    except AssertionError as error:
        raise AssertionError(f"{error}: {bar_of(process, title)}") from None


def row_reads(process, title, status, percent=None):
    """Waits for the row of the title to read the status and the percentage (none for an
    unread book) in its column and its bar."""
    shown = " " if percent is None else f"{percent}%"
    expected = [status, shown, shown]
    try:
        wait_until(lambda: any(cells[0] == title and cells[2:5] == expected for cells in rows(process)),
                   f"the row of {title!r} to read {expected}")
    except AssertionError as error:
        raise AssertionError(f"{error}: {rows(process)}") from None


def still(rect, what, pause=0.7):
    """Waits for a part of the screen to stay the same for a moment, and returns its digest."""
    last = [screen_digest(*rect)]

    def settled():
        time.sleep(pause)
        now = screen_digest(*rect)
        same, last[0] = now == last[0], now
        return now if same else None
    return wait_until(settled, what)


def moves_by_itself(rect, what):
    """Waits for a part of the screen to change twice with nobody touching anything."""
    for _ in range(2):
        before = screen_digest(*rect)
        wait_until(lambda: screen_digest(*rect) != before, what)


def close_with_question(process, reader, library):
    """Mark && Exit on a book not yet being read: the question, answered Yes, and the library back."""
    mark_and_exit(reader)
    answer_question(process)
    library.wait_shown("the library to come back")


def first_run(build, _next):
    """The first start for a user: the logon entry is written and ticked, the sample library is
    listed, and no update check is made (the logon scenario shows a later start making one)."""
    with InstalledProgram(build) as program, VendorSite() as vendor:
        process = program.start()
        library = library_of(program, process)
        wait_for_icon(process)
        entry = os.path.join(program.config, "autostart", "Folionex.desktop")
        wait_until(lambda: os.path.isfile(entry), "the logon entry")
        check(exec_arguments(read_entry(entry)["Exec"]) == [program.executable, "Start"],
              f"the logon entry starts the installed program with Start: {read_entry(entry)}")
        check(stored(program, "AutoStart", PROGRAM_KEY) == 1, "the logon option is ticked")
        wait_until(lambda: len(rows(process)) == SAMPLE_BOOKS, "the sample library in the list")
        for cells in rows(process):
            check(cells[2:] == ["No", " ", " "], f"an unread sample book shows no percentage: {cells}")

        # The tray's Exit ends it; only then is nothing asked of the server proven.
        tray_menu_choose(process, wait_for_icon(process), 1)
        check(process.wait(timeout=30) == 0, f"tray Exit ended the program with {process.returncode}")
        check(vendor.connections == 0, f"the first run asked the vendor's server {vendor.connections} times")
        books = subprocess.run([os.path.join(program.folder, "folionex-reg"), "query", PROGRAM_KEY + "\\Books", "/s"],
                               env=program.env, capture_output=True, text=True).stdout
        check(books.count("Version    REG_DWORD    0x1") == SAMPLE_BOOKS, f"every sample book is stored:\n{books}")


def add_volume(program, volume):
    """Puts the books of one of ADDED_VOLUMES into the installed program's Books folder."""
    folder = os.path.join(program.folder, "Books", volume)
    os.makedirs(folder)
    for name in ADDED_VOLUMES[volume].values():
        target = os.path.join(folder, name)
        generator = KINDLE_GENERATORS.get(os.path.splitext(name)[1])
        if generator:
            subprocess.run([sys.executable, os.path.join(FIXTURES, "kindle", generator), target, "--chapters", "40"],
                           check=True)
        else:
            shutil.copy(os.path.join(FIXTURES, "djvu", "long.djvu"), target)


def road(build, volume, screenshot_path=None):
    """One book of the volume: open it, scroll by keys and by itself, set the speed by the key
    of 1 on a French keyboard, Mark && Exit answered Yes; the row reads "Yes" and the stored
    percentage (a PDF's bar fills); reopen it in the same frame at the same place, Shift+9 sets
    the speed of 9, and the place and the window are kept."""
    titles = ALL_VOLUMES[volume]
    with InstalledProgram(build) as program:
        if volume in MADE_VOLUMES:
            make_volume(os.path.join(program.folder, "Books"), volume)
        if volume in ADDED_VOLUMES:
            add_volume(program, volume)
        server = prepare(program, volume)
        process = program.start()
        library = library_of(program, process)
        library_placed = library.placement()
        wait_until(lambda: "/Folionex//update.txt" in server.requests(), "the update check of a later run")
        for title in titles:
            bar_shows(process, title, 0)
        reader = open_book(process, library.window, titles)
        title = window_name(reader)
        key = book_key(volume, title)
        placed = frame_of(reader)
        if screenshot_path:
            screenshot(placed, screenshot_path)

        view = book_view(reader)
        press("0", "a")  # the fastest speed, then auto-scroll
        moves_by_itself(view, "auto-scroll to move the book")
        press("a")
        still(view, "auto-scroll to stop")
        # The speed keys are the main row's keys whatever the layout types with them: on a
        # French keyboard the key of 1 types "&".
        subprocess.run(["setxkbmap", "fr"], check=True)
        try:
            press("ampersand")
        finally:
            subprocess.run(["setxkbmap", "us"], check=True)
        press("Next", "Next")
        place = still(view, "the book to settle after paging down")

        close_with_question(process, reader, library)
        try:
            wait_until(lambda: library.placement() == library_placed, "the library to come back in place", timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{error}: {library.placement()} for {library_placed}") from None
        bookmark = stored(program, "BookMarkCurrent", key)
        percent = stored(program, "Percentage Complete", key)
        check(bookmark > 0, f"the place is stored: {bookmark}")
        check(0 < percent < 100, f"the percentage is stored: {percent}")
        check(stored(program, "IsReading", key) == 1, "the book is being read")
        check(stored(program, "ScollTime", key) == 594, "the key of 1 set the slowest speed")
        stored_rect = stored_window(program, key)
        row_reads(process, title, "Yes", percent)
        bar_shows(process, title, percent)

        # Again: the same frame on the screen, the same place in the book.
        reader = open_book(process, library.window, titles)
        # On a busy machine the window manager may frame the window a moment late.
        try:
            wait_until(lambda: frame_of(reader) == placed, "the reader to reopen where it was")
        except AssertionError as error:
            raise AssertionError(f"{error}: at {frame_of(reader)} for {placed}, stored {stored_rect}") from None
        check(still(view, "the reopened book to settle") == place, "the book reopens at the same place")
        press("shift+9")  # Shift types "(" with the key of 9; the key is still 9
        mark_and_exit(reader)
        library.wait_shown("the library to come back")
        check(stored(program, "BookMarkCurrent", key) == bookmark, "the place is kept")
        check(stored(program, "ScollTime", key) == 53, "Shift+9 set the speed of 9")
        check(stored_window(program, key) == stored_rect, "the window is kept")


def read(build, _next):
    road(build, "Stories", SCREENSHOT)


def pdf(build, _next):
    road(build, "Guides")


def epub(build, _next):
    road(build, "Serials")


def fb2(build, _next):
    road(build, "Fictions")


def comic(build, _next):
    road(build, "Comics")


def mobi(build, _next):
    road(build, "Kindle")


def azw3(build, _next):
    road(build, "KF8")


def djvu(build, _next):
    road(build, "Scans")


def finish(build, _next):
    """Finished, answered Yes, fills the row's bar and reads "Finished"; Reset Book, answered
    Yes, makes the book unread at 0 % with an empty bar."""
    titles = VOLUMES["Stories"]
    with InstalledProgram(build) as program:
        prepare(program, "Stories")
        process = program.start()
        library = library_of(program, process)
        reader = open_book(process, library.window, titles)
        title = window_name(reader)
        key = book_key("Stories", title)
        press("Next")
        click_in_template(reader, READER_TEMPLATE, FINISHED)
        answer_question(process)
        library.wait_shown("the library to come back")
        check(stored(program, "Percentage Complete", key) == 100, "the book is finished")
        check(stored(program, "IsReading", key) == 0, "a finished book is no longer being read")
        row_reads(process, title, "Finished", 100)
        bar_shows(process, title, 100)

        click_at(*first_row(library.window))
        library.click_button(RESET_BOOK)
        answer_question(process)
        row_reads(process, title, "No")
        bar_shows(process, title, 0)
        check(stored(program, "Percentage Complete", key) == 0, "the reset book is at 0 %")
        check(stored(program, "IsReading", key) == 0, "the reset book is not being read")


def tray(build, _next):
    """A book hidden into the tray with Esc comes back on a double click on the icon in the same
    frame at the same place; hidden with the strip's Tray button, a second start brings it back
    to the front; the Kill verb then ends the program."""
    with InstalledProgram(build) as program:
        prepare(program, "Stories")
        process = program.start()
        library = library_of(program, process)
        icon = wait_for_icon(process)
        reader = open_book(process, library.window, VOLUMES["Stories"])
        placed = frame_of(reader)
        view = book_view(reader)
        press("Next")
        place = still(view, "the book to settle after paging down")

        press("Escape")
        wait_until(lambda: not is_viewable(reader) and int(reader) not in managed_windows(), "Esc to hide the reader")
        check(not library.is_on_screen(), "the library stays hidden")
        time.sleep(ANIMATION_S)  # the outline flying to the icon
        click_icon(icon, repeat=2)
        wait_until(lambda: is_viewable(reader) and frame_of(reader) == placed, "the reader back in its frame")
        check(still(view, "the restored book to settle") == place, "the book comes back at the same place")
        check(not library.is_on_screen(), "the library stays hidden")

        click_in_template(reader, READER_TEMPLATE, TRAY)
        wait_until(lambda: not is_viewable(reader), "the Tray button to hide the reader")
        started = time.monotonic()
        check(program.start().wait(timeout=30) == 0, "the second start failed")
        check(time.monotonic() - started < 5, "the second start ended at once")
        wait_until(lambda: is_viewable(reader) and active_window() == reader, "the reader in front")
        minimise(reader)
        check(program.start().wait(timeout=30) == 0, "the third start failed")
        wait_until(lambda: is_viewable(reader) and active_window() == reader, "the minimised reader in front")
        check(not library.is_on_screen(), "the library stays hidden")
        check(program.running() == [process.pid], f"running copies: {program.running()}")

        killer = subprocess.run([program.executable, "Kill"], env=program.env, timeout=30, capture_output=True, text=True)
        check(killer.returncode == 0 and killer.stdout == killer.stderr == "",
              f"'Folionex Kill' ended with {killer.returncode}: {killer.stdout}{killer.stderr}")
        check(ended_by_kill(process), f"'Folionex Kill' left the program running: {process.poll()}")
        check(program.running() == [], f"running copies after Kill: {program.running()}")


def logon(build, _next):
    """With "Start Folionex in the System Tray" ticked, the start by the logon entry goes
    straight to the tray; the icon's double click shows the library."""
    with InstalledProgram(build) as program, VendorSite() as vendor:
        reg(program, "add", PROGRAM_KEY, "/v", "AutoStart", "/t", "REG_DWORD", "/d", "1", "/f")
        reg(program, "add", PROGRAM_KEY, "/v", "SysTray", "/t", "REG_DWORD", "/d", "1", "/f")
        process = program.start("Start")
        icon = wait_for_icon(process)
        # A start after the first asks the vendor's server, at the end of the start.
        wait_until(lambda: vendor.connections > 0, "the update check of a later start")
        check(visible_windows(process.pid) == [], "the logon start shows no window but the tray icon")
        time.sleep(0.5)  # the greeting's balloon takes its place over the icon
        click_icon(icon, repeat=2)
        library_of(program, process)
        tray_menu_choose(process, icon, 1)
        check(process.wait(timeout=30) == 0, f"tray Exit ended the program with {process.returncode}")
        check(stored(program, "SysTray", PROGRAM_KEY) == 1, "the tray option is kept")


def update(build, next_program):
    """An update from the local server replaces the installed program and keeps the books and
    the settings (update_installer.py)."""
    from update_installer import update as run_update
    with InstalledProgram(build) as program:
        run_update(program, next_program)


SCENARIOS = {"first-run": first_run, "read": read, "finish": finish, "tray": tray, "logon": logon,
             "pdf": pdf, "epub": epub, "fb2": fb2, "comic": comic, "mobi": mobi, "azw3": azw3,
             "djvu": djvu,
             "update": update}
SCREENSHOT = None


def main():
    global SCREENSHOT
    args = sys.argv[1:]
    if "--screenshot" in args:
        at = args.index("--screenshot")
        SCREENSHOT = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    build, next_program, chosen = os.path.abspath(args[0]), os.path.abspath(args[1]), args[2:] or list(SCENARIOS)
    # The Kill verb ends every copy of the program on the machine: the suite runs in a process
    # namespace of its own, and the desktop and the accessibility bus inside it, so that the
    # bus knows the program by the pid this script sees. A network of its own keeps every
    # request to the vendor on this machine.
    isolate_processes(private_network=True)
    if os.environ.get("FX_SUITE_DESKTOP") != "1":
        os.environ["FX_SUITE_DESKTOP"] = "1"
        redirect_vendor_site()
        launcher = os.path.join(HERE, "with-accessibility.sh")
        os.execv(launcher, [launcher, "/usr/bin/python3", os.path.abspath(__file__), *sys.argv[1:]])
    for name in chosen:
        started = time.monotonic()
        SCENARIOS[name](build, next_program)
        print(f"{name}: ok ({time.monotonic() - started:.1f} s)", flush=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
