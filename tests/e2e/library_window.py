"""The library window of the real program on a desktop (run through with-desktop.sh):

    library_window.py tray      with a tray host: the icon, Hide, a double click, the tray
                                menu, a second start, tray Exit and a restart in place
    library_window.py no-tray   without one: a full list, Hide minimises, and a tray host that
                                starts later takes the window
"""

import subprocess
import sys

from fx_e2e import (EXIT, HIDE, SAMPLE_BOOKS, LibraryWindow, ProgramCopy, check, click_icon, is_minimised,
                    managed_windows, query_value, tray_icon, tray_menu_choose, visible_windows, wait_for_icon,
                    wait_until)


def tray():
    with ProgramCopy() as program:
        first = program.start()
        library = LibraryWindow(program, first)
        icon = wait_for_icon(first)
        placed = library.placement()

        library.click_button(HIDE)
        library.wait_in_tray("Hide to take the window into the tray")
        check(query_value(program, "BalloonCount") == "0x1", "the first run was not counted")
        click_icon(icon, repeat=2)
        library.wait_back_at(placed, "a double click on the icon to bring the window back in place")

        subprocess.run(["wmctrl", "-i", "-c", library.window], check=True)
        library.wait_in_tray("the close box to take the window into the tray")
        check(first.poll() is None, "the close box ended the program")
        tray_menu_choose(first, icon, 0)
        library.wait_back_at(placed, "\"Display Folionex\" to bring the window back in place")

        library.click_button(HIDE)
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

        library.click_button(HIDE)
        wait_until(lambda: is_minimised(library.window), "Hide to minimise the window")
        check(int(library.window) in managed_windows(), "the minimised window left the task bar")
        check(query_value(program, "BalloonCount") is None, "a run without a tray was counted")
        check(program.start().wait(timeout=30) == 0, "the second start failed")
        library.wait_shown("a second start to bring the window back")

        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                   "--width", "200", "--height", "32", "--expand", "false"])
        try:
            wait_for_icon(process)
            library.click_button(HIDE)
            library.wait_in_tray("Hide to use the tray host that started later")
            check(program.start().wait(timeout=30) == 0, "the third start failed")
            library.wait_shown("a third start to bring the window back")

            library.click_button(EXIT)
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
