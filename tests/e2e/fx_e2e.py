"""Helpers for end-to-end tests of the real Folionex program.

A test makes a ProgramCopy (the built program folder copied, or the build installed with
`cmake --install`, into a temporary folder, with its own settings and runtime folders), starts
copies of the program from it, and waits for what it expects with wait_until; nothing waits a
fixed time. Window helpers need the desktop that with-desktop.sh provides; they find windows by
name and type and place clicks from xwininfo's absolute coordinates.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEFAULT_TIMEOUT = 30


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT):
    """Polls condition until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def running_from(executable):
    """Ids of the processes, other than ended ones not yet reaped, that run this very file."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != executable:
                continue
            with open(f"/proc/{entry}/stat") as stat:
                if stat.read().rpartition(")")[2].split()[0] in ("Z", "X"):
                    continue
        except OSError:
            continue
        pids.append(int(entry))
    return pids


class ProgramCopy:
    """The program folder (Folionex and Books) copied to a temporary folder, with its own
    XDG_CONFIG_HOME and XDG_RUNTIME_DIR; with install_from, the build folder installed there by
    `cmake --install` instead, as a user gets it. On leaving, every process it started is
    killed and the folder removed."""

    def __init__(self, install_from=None):
        self.root = tempfile.mkdtemp(prefix="fx-e2e-")
        self.folder = os.path.join(self.root, "program")
        if install_from:
            installed = subprocess.run(["cmake", "--install", install_from, "--prefix", self.folder],
                                       capture_output=True, text=True)
            if installed.returncode != 0:
                shutil.rmtree(self.root, ignore_errors=True)
                raise AssertionError(f"cmake --install {install_from} failed:\n{installed.stdout}{installed.stderr}")
        else:
            shutil.copytree(os.environ["FOLIONEX_PROGRAM_DIR"], self.folder, symlinks=True)
        self.executable = os.path.join(self.folder, "Folionex")
        self.config = os.path.join(self.root, "config")
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.config)
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime)
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, *args, preexec_fn=None):
        """A copy of the program started with these arguments; preexec_fn runs in the child
        before the program does (to set limits, for example)."""
        process = subprocess.Popen([self.executable, *args], env=self.env, cwd=self.root, preexec_fn=preexec_fn)
        self.processes.append(process)
        return process

    def running(self):
        return running_from(self.executable)


def managed_windows():
    """Ids of the windows the window manager manages: its clients, as a task bar lists them."""
    result = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True)
    return {int(line.split()[0], 16) for line in result.stdout.splitlines() if line.strip()}


def visible_windows(pid):
    """The process's visible top-level windows; a tray icon, docked in the tray host, is none."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True)
    managed = managed_windows()
    return [window for window in result.stdout.split() if int(window) in managed]


def wait_for_window(process, timeout=DEFAULT_TIMEOUT):
    """The id of the first visible top-level window of the process."""
    def window():
        check(process.poll() is None, f"process {process.pid} ended with {process.returncode}")
        windows = visible_windows(process.pid)
        return windows[0] if windows else None
    return wait_until(window, f"a window of process {process.pid}", timeout)


def is_viewable(window):
    result = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True)
    return "Map State: IsViewable" in result.stdout


def minimise(window):
    subprocess.run(["xdotool", "windowminimize", window], check=True)
    wait_until(lambda: not is_viewable(window), f"window {window} to be minimised")


def isolate_processes(private_network=False):
    """Runs the rest of this script in a process namespace of its own, so that ending
    processes by name cannot reach anything outside the test; with private_network, also in a
    network of its own that has only its loopback, up. Exits 77 (skipped) where the
    system allows no such namespace; under CI (FOLIONEX_CI=1), which runs as root and must run
    every test, that is a failure. There is no other safe way: outside a namespace the test
    would end the user's own copies of the program."""
    if os.environ.get("FX_E2E_ISOLATED") == "1":
        if private_network:
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    namespace = ["--pid", "--fork", "--mount-proc", "--kill-child"] + (["--net"] if private_network else [])
    if os.geteuid() != 0:
        namespace = ["--user", "--map-root-user", *namespace]
    probe = subprocess.run(["unshare", *namespace, "true"], capture_output=True)
    if probe.returncode != 0:
        reason = "no process namespace available: " + probe.stderr.decode().strip()
        if os.environ.get("FOLIONEX_CI") == "1":
            print("failed under CI:", reason)
            sys.exit(1)
        print("skipped:", reason)
        sys.exit(77)
    os.environ["FX_E2E_ISOLATED"] = "1"
    os.execvp("unshare", ["unshare", *namespace, sys.executable, *sys.argv])


def ended_by_kill(process, timeout=DEFAULT_TIMEOUT):
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        return False
    return process.returncode == -signal.SIGKILL


def client_geometry(window):
    """(x, y, width, height) of the window's client area on the screen."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    fields = {}
    for line in info.splitlines():
        name, _, value = line.strip().partition(":")
        fields[name] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]))


def frame_of(window):
    """The rectangle of the window manager's frame around the window."""
    tree = subprocess.run(["xwininfo", "-id", str(window), "-tree"], capture_output=True, text=True).stdout
    parent = next(line.split()[3] for line in tree.splitlines() if line.strip().startswith("Parent window id"))
    return client_geometry(parent)


def click_at(x, y, button=1, repeat=1):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                    "--delay", "60", str(button)], check=True)


def tray_host_rects():
    """Rectangles of the tray host's panels (trayer's "panel" windows)."""
    result = subprocess.run(["xdotool", "search", "--classname", "^panel$"], capture_output=True, text=True)
    return [client_geometry(window) for window in result.stdout.split()]


def tray_icon(pid):
    """The id of the process's icon docked in the tray host, or None."""
    result = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True)
    hosts = tray_host_rects()
    for window in result.stdout.split():
        if not is_viewable(window):
            continue
        x, y, width, height = client_geometry(window)
        centre = (x + width // 2, y + height // 2)
        if any(hx <= centre[0] < hx + hw and hy <= centre[1] < hy + hh for hx, hy, hw, hh in hosts):
            return window
    return None


def is_minimised(window):
    state = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"], capture_output=True, text=True)
    return "_NET_WM_STATE_HIDDEN" in state.stdout


def query_value(program, name, key="HKCU\\Software\\Quorvane\\Folionex"):
    """The data of a registry value as folionex-reg shows it, or None when it is not stored."""
    result = subprocess.run([os.path.join(program.folder, "folionex-reg"), "query", key, "/v", name],
                            env=program.env, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3 and parts[0].lower() == name.lower():
            return parts[2]
    return None


PROGRAM_KEY = "HKCU\\Software\\Quorvane\\Folionex"


def reg(program, *args):
    """Runs the program folder's folionex-reg on the program's own settings."""
    subprocess.run([os.path.join(program.folder, "folionex-reg"), *args], env=program.env, check=True,
                   capture_output=True)


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.strip()


def window_named(process, names):
    """A window of the process (a Popen or a pid) on the screen, not its tray icon nor a
    balloon, with one of these names."""
    pid = getattr(process, "pid", process)
    names = {names} if isinstance(names, str) else names
    managed = managed_windows()
    return next((window for window in visible_windows(pid)
                 if int(window) in managed and window_name(window) in names), None)


def shown_windows(pid):
    """All the process's windows on the screen, pop-up menus and its tray icon included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return set(result.stdout.split())


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def press(*keys, delay=60):
    """Keys typed into the active window."""
    subprocess.run(["xdotool", "key", "--delay", str(delay), *keys], check=True)


def pixel(x, y):
    """The colour of the screen at (x, y) as (red, green, blue), each 0 to 255."""
    text = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    values = text.splitlines()[1].split("(")[1].split(")")[0].split(",")
    return tuple(int(float(v)) for v in values[:3])


def darkest(x, y, width, height):
    """The lowest grey level (0 to 255) of a part of the screen."""
    return int(subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                               "-colorspace", "Gray", "-depth", "8", "-format", "%[min]", "info:"],
                              capture_output=True, text=True, check=True).stdout.split(".")[0])


def screen_digest(x, y, width, height):
    """A digest of the pixels of a part of the screen: equal digests, equal pictures."""
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-format", "%#", "info:"], capture_output=True, text=True, check=True).stdout.strip()


def screenshot(rect, path):
    x, y, width, height = rect
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    os.path.abspath(path)], check=True)


# The library window's template in dialog units: client size, and its top row of buttons.
LIBRARY_TEMPLATE = (345, 208)
OPEN_BOOK = (8, 35, 55, 17)
RESET_BOOK = (77, 35, 55, 17)
OPTIONS = (156, 35, 55, 17)
HIDE = (218, 35, 55, 17)
EXIT = (280, 35, 55, 17)
# Those that keep their distance from the window's right edge when it grows.
RIGHT_ANCHORED = (OPTIONS, HIDE, EXIT)
# The sample library: its volumes, and the books of those the tests open, by title.
SAMPLE_BOOKS = 8
VOLUMES = {
    "Stories": {
        "The Lighthouse Keeper's Garden": "Marie-Claire Dubois - The Lighthouse Keeper's Garden.htm",
        "The Clockmaker's Apprentice": "Owen Tally - The Clockmaker's Apprentice.htm",
    },
    "Guides": {"A Short Guide to Tea": "Tobias Fenn - A Short Guide to Tea.pdf"},
    "Serials": {"The Night Ferry": "Ines Harrow - The Night Ferry.epub"},
}
# The reader's template in dialog units: client size, and buttons of its strip.
READER_TEMPLATE = (419, 269)
CONTENTS = (150, 4, 37, 32)
FINISHED = (302, 4, 37, 32)
TRAY = (340, 4, 37, 32)
MARK_AND_EXIT = (378, 4, 36, 32)
# Where the book lies in the reader with the strip shown: 10 pixels in, 80 down.
BOOK_AREA = (10, 80)
# An outline flies between a window and the tray icon while the window hides or comes back
# (the style's animation time, 200 ms here); a click that lands on it is lost, so a user's
# next click comes after it.
ANIMATION_S = 0.5


def click_in_template(window, template, button):
    """Clicks the middle of a control placed in dialog units on a window whose client area
    spans the template."""
    x, y, width, height = client_geometry(window)
    left, top, w, h = button
    click_at(x + round((left + w / 2) * width / template[0]), y + round((top + h / 2) * height / template[1]))


def volumes_in_order(books):
    """The volumes as the volume box lists them after "Show All Books": by name, ASCII case
    ignored, then by bytes."""
    names = [name for name in os.listdir(books) if os.path.isdir(os.path.join(books, name))]
    return sorted(names, key=lambda name: (name.encode().lower(), name.encode()))


def show_volume(program, volume):
    """Makes the library open on the volume: its place in the volume box, after "Show All
    Books"."""
    volumes = volumes_in_order(os.path.join(program.folder, "Books"))
    reg(program, "add", PROGRAM_KEY, "/v", "BookSortNdx", "/t", "REG_DWORD", "/d", str(volumes.index(volume) + 1), "/f")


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


def filled_pixels(x, y, width):
    """How many pixels of a line of the screen show a progress bar's fill (a strong blue)."""
    text = subprocess.run(["import", "-window", "root", "-crop", f"{width}x1+{x}+{y}", "+repage",
                           "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    filled = 0
    for line in text.splitlines()[1:]:
        red, green, blue = (int(float(v)) for v in line.split("(")[1].split(")")[0].split(",")[:3])
        filled += red < 110 and blue > 150
    return filled


def book_probe(reader):
    """A point of the book's page near its top, under the strip."""
    rx, ry, _, _ = client_geometry(reader)
    return rx + BOOK_AREA[0] + 40, ry + BOOK_AREA[1] + 20


def book_view(reader):
    """The rectangle of the book's page in the reader, strip and edges left out."""
    x, y, width, height = client_geometry(reader)
    return x + BOOK_AREA[0] + 10, y + BOOK_AREA[1] + 10, width - 2 * BOOK_AREA[0] - 40, height - BOOK_AREA[1] - 80


def open_book(process, library, books):
    """Double-clicks the first row and waits for the reader to show the book itself, light
    after the dark loading page."""
    click_at(*first_row(library), repeat=2)
    return wait_for_book(process, library, books)


def wait_for_book(process, library, books):
    """Waits for the reader of one of the books to show the book in place of the loading page,
    with the library gone from the screen."""
    reader = wait_until(lambda: window_named(process, books), "the reader window")
    check(not is_viewable(library), "the library stays on screen while the book is open")
    probe = book_probe(reader)  # the loading page is dark blue at the top
    wait_until(lambda: sum(pixel(*probe)) < 400, "the loading page")
    wait_until(lambda: sum(pixel(*probe)) > 600, "the book to replace the loading page")
    wait_until(lambda: is_enabled(reader), "the reader to take input")
    return reader


def mark_and_exit(reader):
    click_in_template(reader, READER_TEMPLATE, MARK_AND_EXIT)


def answer_question(process, key="Return"):
    """Waits for the program's question box ("Folionex") to take the keyboard and answers it."""
    question = wait_until(lambda: window_named(process, {"Folionex"}), "the question")
    wait_until(lambda: active_window() == question, "the question to take the keyboard")
    press(key)
    wait_until(lambda: not is_viewable(question), "the question to close")


class LibraryWindow:
    """The library window of a running copy, and where its buttons are."""

    def __init__(self, program, process, window=None):
        self.program = program
        self.process = process
        self.window = window or wait_for_window(process)
        # It opens at the template's size the first time: that gives the dialog units.
        _, _, width, height = client_geometry(self.window)
        self.unit = (width / LIBRARY_TEMPLATE[0], height / LIBRARY_TEMPLATE[1])
        self.template_width = width

    def geometry(self):
        return client_geometry(self.window)

    def placement(self):
        """The client area and the window manager's frame around it, as xwininfo reports them."""
        return client_geometry(self.window), frame_of(self.window)

    def click_button(self, button):
        """Clicks a button of the top row."""
        x, y, width, _ = self.geometry()
        left, top, w, h = button
        shift = width - self.template_width if button in RIGHT_ANCHORED else 0
        click_at(x + round((left + w / 2) * self.unit[0]) + shift, y + round((top + h / 2) * self.unit[1]))

    def is_on_screen(self):
        return is_viewable(self.window) and int(self.window) in managed_windows()

    def is_in_tray(self):
        return not is_viewable(self.window) and int(self.window) not in managed_windows()

    def wait_in_tray(self, what):
        wait_until(self.is_in_tray, what)
        time.sleep(ANIMATION_S)

    def wait_shown(self, what):
        wait_until(self.is_on_screen, what)
        time.sleep(ANIMATION_S)

    def wait_back_at(self, placement, what):
        """Waits for the window on the screen at placement (client area and frame), and for it
        to stay there while the window manager settles it."""
        try:
            wait_until(lambda: self.is_on_screen() and self.placement() == placement, what)
            time.sleep(ANIMATION_S)
            check(self.placement() == placement, f"{what}: the window moved on after it came back")
        except AssertionError as error:
            raise AssertionError(f"{error}: expected {placement}, on screen {self.is_on_screen()} "
                                 f"at {self.placement()}, FrameSet {query_value(self.program, 'FrameSet')}") from None


def wait_for_icon(process):
    return wait_until(lambda: tray_icon(process.pid), "the tray icon to dock")


def click_icon(icon, button=1, repeat=1):
    """Clicks the upper part of the icon: the greeting balloon points at its centre."""
    x, y, width, height = client_geometry(icon)
    click_at(x + width // 2, y + height // 4, button, repeat)


def tray_menu_choose(process, icon, position):
    """Opens the tray icon's menu with the right button and clicks its item at position."""
    before = shown_windows(process.pid)
    click_icon(icon, button=3)

    def menu():
        new = [w for w in shown_windows(process.pid) - before if int(w) not in managed_windows()]
        return new[0] if new else None
    mx, my, mw, mh = client_geometry(wait_until(menu, "the tray menu"))
    # Two items of equal height between small margins.
    click_at(mx + mw // 2, my + mh * (1 + 2 * position) // 4)
