"""The library window of the real program on a desktop (run through with-desktop.sh):

    library_window.py tray      with a tray host: the icon, Hide, a double click, the tray
                                menu, a second start, tray Exit and a restart in place
    library_window.py no-tray   without one: a full list, Hide minimises, and a tray host that
                                starts later takes the window
"""

import subprocess
import sys
import time

from fx_e2e import (ProgramCopy, check, click_at, client_geometry, frame_of, is_minimised, is_viewable,
                    managed_windows, query_value, tray_icon, visible_windows, wait_for_window,
                    wait_until)

# The window's template in dialog units: client size, and the buttons that follow the right edge.
TEMPLATE = (345, 208)
HIDE = (218, 35, 55, 17)
EXIT = (280, 35, 55, 17)
SAMPLE_BOOKS = 8
# An outline flies between the window and the icon while the window hides or comes back
# (the style's animation time, 200 ms here); a click that lands on it is lost, so a user's
# next click comes after it.
ANIMATION_S = 0.5


class LibraryWindow:
    """The library window of a running copy, and where its buttons are."""

    def __init__(self, program, process):
        self.program = program
        self.process = process
        self.window = wait_for_window(process)
        # It opens at the template's size the first time: that gives the dialog units.
        _, _, width, height = client_geometry(self.window)
        self.unit = (width / TEMPLATE[0], height / TEMPLATE[1])
        self.template_width = width

    def geometry(self):
        return client_geometry(self.window)

    def placement(self):
        """The client area and the window manager's frame around it, as xwininfo reports them."""
        return client_geometry(self.window), frame_of(self.window)

    def click_right_anchored(self, button):
        """Clicks a button of the top row that keeps its distance from the right edge."""
        x, y, width, _ = self.geometry()
        left, top, w, h = button
        click_at(x + round((left + w / 2) * self.unit[0]) + width - self.template_width,
                 y + round((top + h / 2) * self.unit[1]))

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
    before = set(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                                capture_output=True, text=True).stdout.split())
    click_icon(icon, button=3)

    def menu():
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True).stdout.split()
        new = [w for w in shown if w not in before and int(w) not in managed_windows()]
        return new[0] if new else None
    mx, my, mw, mh = client_geometry(wait_until(menu, "the tray menu"))
    # Two items of equal height between small margins.
    click_at(mx + mw // 2, my + mh * (1 + 2 * position) // 4)


def tray():
    with ProgramCopy() as program:
        first = program.start()
        library = LibraryWindow(program, first)
        icon = wait_for_icon(first)
        placed = library.placement()

        library.click_right_anchored(HIDE)
        library.wait_in_tray("Hide to take the window into the tray")
        check(query_value(program, "BalloonCount") == "0x1", "the first run was not counted")
        click_icon(icon, repeat=2)
        library.wait_back_at(placed, "a double click on the icon to bring the window back in place")

        subprocess.run(["wmctrl", "-i", "-c", library.window], check=True)
        library.wait_in_tray("the close box to take the window into the tray")
        check(first.poll() is None, "the close box ended the program")
        tray_menu_choose(first, icon, 0)
        library.wait_back_at(placed, "\"Display Folionex\" to bring the window back in place")

        library.click_right_anchored(HIDE)
        library.wait_in_tray("Hide to take the window into the tray again")
        check(program.start().wait(timeout=30) == 0, "the second start failed")
        library.wait_back_at(placed, "a second start to bring the window back in place")

        # Where the user leaves it is where it opens next time.
        subprocess.run(["xdotool", "windowsize", library.window, "900", "560"], check=True)
        subprocess.run(["xdotool", "windowmove", library.window, "60", "90"], check=True)
        wait_until(lambda: library.geometry()[2:] == (900, 560), "the window to take its new size")
        moved = wait_until(lambda: library.placement() if library.geometry()[:2] != placed[0][:2] else None,
                           "the window to move")
        tray_menu_choose(first, icon, 1)
        check(first.wait(timeout=30) == 0, f"tray Exit ended the program with {first.returncode}")
        check(query_value(program, "BookSortNdx") == "0x0", "Exit did not remember the volume")

        again = LibraryWindow(program, program.start())
        again.wait_back_at(moved, "the restarted window at the last place and size")
        check(query_value(program, "BalloonCount") == "0x1", "BalloonCount counted more than the runs that hid")


def no_tray():
    with ProgramCopy() as program:
        process = program.start()
        library = LibraryWindow(program, process)
        books = subprocess.run([f"{program.folder}/folionex-reg", "query",
                                "HKCU\\Software\\Quorvane\\Folionex\\Books", "/s"],
                               env=program.env, capture_output=True, text=True).stdout
        check(books.count("Version    REG_DWORD    0x1") == SAMPLE_BOOKS,
              f"not every sample book was listed:\n{books}")
        check(tray_icon(process.pid) is None, "an icon docked without a tray host")

        library.click_right_anchored(HIDE)
        wait_until(lambda: is_minimised(library.window), "Hide to minimise the window")
        check(int(library.window) in managed_windows(), "the minimised window left the task bar")
        check(query_value(program, "BalloonCount") is None, "a run without a tray was counted")
        check(program.start().wait(timeout=30) == 0, "the second start failed")
        library.wait_shown("a second start to bring the window back")

        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                   "--width", "200", "--height", "32", "--expand", "false"])
        try:
            wait_for_icon(process)
            library.click_right_anchored(HIDE)
            library.wait_in_tray("Hide to use the tray host that started later")
            check(program.start().wait(timeout=30) == 0, "the third start failed")
            library.wait_shown("a third start to bring the window back")

            library.click_right_anchored(EXIT)
            question = wait_until(lambda: [w for w in visible_windows(process.pid) if w != library.window],
                                  "the question before ending")[0]
            subprocess.run(["xdotool", "windowactivate", "--sync", question, "key", "Return"], check=True)
            check(process.wait(timeout=30) == 0, f"Exit ended the program with {process.returncode}")
        finally:
            trayer.kill()
            trayer.wait()


SCENARIOS = {"tray": tray, "no-tray": no_tray}

if __name__ == "__main__":
    SCENARIOS[sys.argv[1]]()
    print(sys.argv[1] + ": ok")
