"""The real program killed with SIGKILL at random moments, on a Books folder of 1,000 books, on a
desktop (run through with-desktop.sh): while it starts, while it refills the list after a change
of volume, while it stores a closed book's place and refills, and while it downloads an update
from a local server (its installer, signed, only notes that it ran and its own size). After
every kill the hive
passes SQLite's integrity check, every reading state stored before reads back unchanged (a book
being closed holds either its old state or its new one), every book key holds its whole state
or is absent, the next start runs, and no installer ever runs but a whole one.

    crash_safety.py    100 kills; FOLIONEX_CRASH_KILLS=N makes N, FOLIONEX_CRASH_SEED=S repeats
                       a run (the seed is printed)
"""

import base64
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time

from fx_e2e import (OPTIONS, PROGRAM_KEY, LibraryWindow, ProgramCopy, active_window, check, click_at, client_geometry,
                    is_enabled, mark_and_exit, press, reg, shown_windows, visible_windows, volumes_in_order,
                    wait_for_window, wait_until, window_name, window_named)
from update_installer import SERVER, make_key

VOLUMES = 10
BOOKS_PER_VOLUME = 100
STORED_AT_FIRST = 300
# Books renamed before each round: their first listing writes new keys while the kill may come.
RENAMED_PER_ROUND = 25
# What a book key holds once stored: ten values, the window rectangle as four.
BOOK_VALUES = {"Author", "Book Title", "IsReading", "Percentage Complete", "Version", "BookMarkCurrent",
               "WindowRect.X", "WindowRect.Y", "WindowRect.CX", "WindowRect.CY", "FontSize", "ScollTime",
               "FullScreen", "ContentAnchor", "OffsetWidth", "StateTime", "DeclinedPlace"}
# A whole state as earlier versions stored it (and these tests' own stored states are): still whole.
EARLIER_BOOK_VALUES = BOOK_VALUES - {"ContentAnchor", "OffsetWidth", "StateTime", "DeclinedPlace"}
# What closing a book may change in its key.
CLOSING_CHANGES = {"IsReading", "Percentage Complete", "BookMarkCurrent",
                   "WindowRect.X", "WindowRect.Y", "WindowRect.CX", "WindowRect.CY",
                   "ContentAnchor", "OffsetWidth", "StateTime"}
UNREAD = "4:00000000"
BOOKS_KEY = PROGRAM_KEY.split("\\", 1)[1] + "\\Books\\"
# The library's template in dialog units, where its list starts and its "Open Book" button.
LIBRARY_TEMPLATE = (345, 208)
LIST_TOP = 55
OPEN_BOOK = (8, 35, 55, 17)


class Library:
    """The program copy with its generated books and the hive they are stored in."""

    def __init__(self, program, rng):
        self.program = program
        self.rng = rng
        self.hive = os.path.join(program.config, "Folionex", "user.hive")
        self.books = os.path.join(program.folder, "Books")
        for entry in os.listdir(self.books):
            if os.path.isdir(os.path.join(self.books, entry)):
                shutil.rmtree(os.path.join(self.books, entry))
        self.files = []
        for number in range(VOLUMES * BOOKS_PER_VOLUME):
            volume = f"Volume {number // BOOKS_PER_VOLUME:02}"
            os.makedirs(os.path.join(self.books, volume), exist_ok=True)
            self.files.append((volume, f"Author {number:04} - Title {number:04}.htm"))
            with open(os.path.join(self.books, *self.files[-1]), "w") as book:
                book.write(f"<html><body><h1>Title {number:04}</h1>" + "<p>A line of the book.</p>" * 300 +
                           "</body></html>")
        self.volumes = volumes_in_order(self.books)
        self.renamed = 0

    def store_states(self, count):
        """Reading states for some books, as a user's earlier evenings left them."""
        lines = ["Windows Registry Editor Version 5.00", ""]
        for volume, name in self.rng.sample(self.files, count):
            number = int(name.split()[1])
            values = {"Author": f'"Author {number:04}"', "Book Title": f'"Title {number:04}"'}
            for value, data in [("IsReading", self.rng.randint(0, 1)), ("Percentage Complete", self.rng.randint(0, 100)),
                                ("Version", 1), ("BookMarkCurrent", self.rng.randint(0, 4000)),
                                # Not yet placed: the reader opens at its template's size.
                                ("WindowRect.X", 0xFFFFFFFF), ("WindowRect.Y", 0xFFFFFFFF),
                                ("WindowRect.CX", 0), ("WindowRect.CY", 0), ("FontSize", self.rng.randint(0, 4)),
                                ("ScollTime", self.rng.randint(20, 400)), ("FullScreen", 0)]:
                values[value] = f"dword:{data:08x}"
            lines.append(f"[HKEY_CURRENT_USER\\{BOOKS_KEY}{volume}\\{name}]")
            lines += [f'"{value}"={data}' for value, data in values.items()] + [""]
        reg_file = os.path.join(self.program.root, "states.reg")
        with open(reg_file, "w") as out:
            out.write("\r\n".join(lines))
        self.reg("import", reg_file)

    def reg(self, *args):
        subprocess.run([os.path.join(self.program.folder, "folionex-reg"), *args], env=self.program.env,
                       check=True, capture_output=True)

    def show_volume(self, index):
        """The volume box's item the next start opens on: 0 is "Show All Books"."""
        self.reg("add", PROGRAM_KEY, "/v", "BookSortNdx", "/t", "REG_DWORD", "/d", str(index), "/f")

    def rename_some(self, away_from=None):
        """A few books get new names, outside the volume away_from: listing them stores new keys."""
        for index in self.rng.sample([i for i, (volume, _) in enumerate(self.files) if volume != away_from],
                                     RENAMED_PER_ROUND):
            volume, name = self.files[index]
            self.renamed += 1
            new = name.replace(".htm", f" {self.renamed}.htm")
            os.rename(os.path.join(self.books, volume, name), os.path.join(self.books, volume, new))
            self.files[index] = (volume, new)

    def unstored(self, states):
        """How many of the books have no key among these states."""
        return sum(f"{BOOKS_KEY}{volume}\\{name}" not in states for volume, name in self.files)

    def sql(self, query):
        result = subprocess.run(["sqlite3", "-json", self.hive, query], capture_output=True, text=True)
        check(result.returncode == 0, f"sqlite3 could not read the hive: {result.stderr}")
        return json.loads(result.stdout or "[]")

    def stored(self):
        """Every book key (volume and file below Books) with its values' types and data."""
        rows = self.sql("SELECT keys.path AS key, vals.name AS name, vals.type || ':' || hex(vals.data) AS data"
                        " FROM keys JOIN vals ON vals.key = keys.id WHERE keys.path LIKE '"
                        + BOOKS_KEY + "%'")
        books = {}
        for row in rows:
            if row["key"][len(BOOKS_KEY):].count("\\") == 1:
                books.setdefault(row["key"], {})[row["name"]] = row["data"]
        return books

    def check_after_kill(self, before, closing=None):
        """The hive after a kill against the book states stored before it; returns the states now."""
        integrity = self.sql("PRAGMA integrity_check")
        check(integrity == [{"integrity_check": "ok"}], f"the hive is damaged: {integrity}")
        now = self.stored()
        for key, values in before.items():
            after = now.get(key, {})
            if key == closing and after != values:
                changed = {name for name in values if after.get(name) != values[name]}
                check(changed <= CLOSING_CHANGES, f"closing {key} changed {changed}")
            else:
                check(after == values, f"{key} was {values}, now {after}")
        for key, values in now.items():
            check(set(values) in (BOOK_VALUES, EARLIER_BOOK_VALUES), f"{key} holds part of a state: {sorted(values)}")
        return now


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


def time_to_idle(process, since):
    """Seconds from since until the process has used no processor time for 0.3 s."""
    last, quiet_since = cpu_ticks(process.pid), time.monotonic()
    while time.monotonic() - quiet_since < 0.3:
        time.sleep(0.03)
        ticks = cpu_ticks(process.pid)
        if ticks != last:
            last, quiet_since = ticks, time.monotonic()
    return quiet_since - since


def kill_at(process, delay):
    time.sleep(delay)
    check(process.poll() is None, f"the program ended by itself with {process.returncode}")
    process.send_signal(signal.SIGKILL)
    process.wait()


def open_first_book(process, library):
    """Selects the first row and presses "Open Book"; the reader window. A click that a busy
    desktop loses is given again."""
    for attempt in range(3):
        settled(library)
        x, y, width, height = client_geometry(library)
        click_at(x + 60, y + round(LIST_TOP * height / LIBRARY_TEMPLATE[1]) + 36)
        left, top, w, h = OPEN_BOOK
        click_at(x + round((left + w / 2) * width / LIBRARY_TEMPLATE[0]),
                 y + round((top + h / 2) * height / LIBRARY_TEMPLATE[1]))
        try:
            return wait_until(lambda: next((w for w in visible_windows(process.pid) if w != library), None),
                              "the reader window", timeout=10)
        except AssertionError:
            if attempt == 2:
                raise


def settled(window):
    """Waits until the window stands still: a busy window manager may frame it a moment late."""
    def still():
        before = client_geometry(window)
        time.sleep(0.2)
        return client_geometry(window) == before
    wait_until(still, f"window {window} to stand still")


def start_shown(program):
    """A start that reaches its library window, active and ready for keys."""
    process = program.start()
    window = wait_for_window(process)
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, capture_output=True)
    return process, window


class UpdateServer:
    """A local vendor server offering version 1.47, whose installer takes a few seconds to come
    (it is sent in small pieces) and, once run, writes its own size into the marker file."""

    def __init__(self, program):
        self.marker = os.path.join(program.root, "installer-ran")
        # Downloads left by a kill stay inside the copy, removed with it.
        program.env["TMPDIR"] = os.path.join(program.root, "tmp")
        os.mkdir(program.env["TMPDIR"])
        key, public_key = make_key(program.root)
        with open(os.path.join(program.folder, "update.pub"), "wb") as f:
            f.write(public_key)
        folder = os.path.join(program.root, "server", "Folionex")
        os.makedirs(folder)
        installer = os.path.join(folder, "FolionexUpdate.run")
        with open(installer, "w") as f:
            f.write(f"#!/bin/sh\nwc -c < \"$0\" > '{self.marker}'\nexit 0\n")
            f.write(("# " + "padding " * 12 + "\n") * 10000)
        self.size = os.path.getsize(installer)
        signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", installer],
                                   check=True, capture_output=True).stdout
        with open(installer + ".sig", "wb") as f:
            f.write(base64.b64encode(signature) + b"\n")
        with open(os.path.join(folder, "update.txt"), "w") as f:
            f.write("1.47")
        self.process = subprocess.Popen([sys.executable, SERVER, "--root", os.path.dirname(folder), "--log",
                                         os.path.join(program.root, "requests.log"), "--slow"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(self.process.stdout.readline())
        reg(program, "add", PROGRAM_KEY, "/v", "VendorSite", "/t", "REG_SZ", "/d", f"http://127.0.0.1:{port}", "/f")
        # At 16 KiB every 50 ms.
        self.download_s = self.size / (16 * 1024) * 0.05

    def check_installer(self):
        """No installer ran, or a whole one did; True when one ran."""
        if not os.path.exists(self.marker):
            return False
        with open(self.marker) as f:
            ran = f.read().strip()
        check(ran == str(self.size), f"an installer of {ran} bytes ran, not the whole {self.size}")
        os.remove(self.marker)
        return True

    def close(self):
        self.process.kill()
        self.process.wait()


class Rounds:
    """The kinds of kill, each a round from a start to a check of the hive after the kill."""

    def __init__(self, library, timings, states, server):
        self.library = library
        self.server = server
        self.rng = library.rng
        self.timings = timings
        self.states = states
        self.kills = 0
        self.amid_writes = 0
        self.installs = 0

    def after_kill(self, closing=None):
        unstored = self.library.unstored(self.states)
        self.states = self.library.check_after_kill(self.states, closing)
        self.kills += 1
        # The kill came while the new books' keys were being written: some are there, some not.
        if 0 < self.library.unstored(self.states) < unstored:
            self.amid_writes += 1

    def start_up(self):
        """Killed at a random moment between its start and the end of its first listing of all books."""
        self.library.rename_some()
        self.library.show_volume(0)
        process = self.library.program.start()
        kill_at(process, self.rng.uniform(0, self.timings["start"]))
        self.after_kill()

    def refill(self):
        """The volume box changed with the keyboard once or more, killed while the list refills."""
        self.library.show_volume(1)
        self.library.rename_some(away_from=self.library.volumes[0])
        process, _ = start_shown(self.library.program)
        changes = self.rng.randint(1, 3)
        # From the first volume, up to "Show All Books" (every book) and back down.
        subprocess.run(["xdotool", "key", "--delay", str(self.rng.randint(20, 200)),
                        *(["Up", "Down"] * changes)[:changes]], check=True)
        kill_at(process, self.rng.uniform(0, self.timings["refill"] * changes))
        self.after_kill()

    def closing(self):
        """A book read and closed with Mark && Exit, killed while its place is stored and the list refills."""
        self.library.show_volume(0)
        process, library_window = start_shown(self.library.program)
        # Clicks wait until the window has taken its place and drawn its list.
        time_to_idle(process, time.monotonic())
        reader = open_first_book(process, library_window)
        wait_until(lambda: is_enabled(reader), "the book to load")
        title = window_name(reader)
        volume, name = next(book for book in self.library.files if book[1].endswith(f" - {title}.htm"))
        key = f"{BOOKS_KEY}{volume}\\{name}"
        press("Next", "Next")
        settled(reader)
        # An unread book asks whether it is being read; a book being read closes at once. On a
        # busy desktop a click may come before the window takes it, so it is given again.
        asked = lambda: any(window_name(w) == "Folionex" for w in visible_windows(process.pid))
        answered = lambda: asked() or reader not in visible_windows(process.pid)
        for attempt in range(3):
            mark_and_exit(reader)
            try:
                wait_until(answered, "Mark && Exit to be answered", timeout=10)
                break
            except AssertionError:
                if attempt == 2:
                    raise
        if asked():
            press("Return")
        kill_at(process, self.rng.uniform(0, self.timings["refill"] + 0.3))
        self.after_kill(closing=key)

    def update_download(self):
        """"Check for Updates..." answered Yes, killed while the installer downloads, is checked
        and starts; an installer that got to run must be the whole one."""
        self.library.show_volume(0)
        process, window = start_shown(self.library.program)
        time_to_idle(process, time.monotonic())
        library = LibraryWindow(self.library.program, process, window)
        before = shown_windows(process.pid)
        library.click_button(OPTIONS)
        wait_until(lambda: shown_windows(process.pid) - before, "the options menu")
        press("Down", "Return", delay=80)
        question = wait_until(lambda: window_named(process, "Update"), "the update question")
        wait_until(lambda: active_window() == question, "the question to take the keyboard")
        press("Return")
        time.sleep(self.rng.uniform(0, self.server.download_s * 1.5))
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()
            ran = self.server.check_installer()
        else:
            # The whole installer came, was checked and started; the program ended for it.
            check(process.returncode == 0, f"the program ended with {process.returncode} during the update")
            ran = wait_until(self.server.check_installer, "the installer that the program left for")
        self.installs += ran
        self.after_kill()


def calibrate(library):
    """How long a start and a refill of every book keep this machine busy, for the kill moments.
    The first start stores a key for every book; the second starts as every later one does."""
    library.show_volume(0)
    process = library.program.start()
    wait_for_window(process)
    wait_until(lambda: len(library.stored()) == len(library.files), "every book to be stored")
    process.send_signal(signal.SIGKILL)
    process.wait()

    started = time.monotonic()
    process = library.program.start()
    window = wait_for_window(process)
    timings = {"start": time_to_idle(process, started)}
    # Down to the first volume and up again: the second change lists every book.
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, capture_output=True)
    press("Down")
    time_to_idle(process, time.monotonic())
    library.rename_some(away_from=library.volumes[0])
    pressed = time.monotonic()
    press("Up")
    timings["refill"] = time_to_idle(process, pressed)
    # The renamed books were listed: the keys reached the volume box.
    check(library.unstored(library.stored()) == 0, "the volume box took no keys")
    process.send_signal(signal.SIGKILL)
    process.wait()
    return timings


def main():
    kills = int(os.environ.get("FOLIONEX_CRASH_KILLS", "100"))
    seed = int(os.environ.get("FOLIONEX_CRASH_SEED", str(random.randrange(1 << 32))))
    print(f"{kills} kills, seed {seed}", flush=True)
    rng = random.Random(seed)
    with ProgramCopy() as program:
        library = Library(program, rng)
        library.store_states(STORED_AT_FIRST)
        first = library.stored()
        timings = calibrate(library)
        print(f"start-up {timings['start']:.2f} s, refill of every book {timings['refill']:.2f} s", flush=True)
        server = UpdateServer(program)
        rounds = Rounds(library, timings, library.check_after_kill(first), server)
        # Every start killed while starting is followed by one that must reach its window.
        later = ([rounds.refill] * (kills * 3 // 10) + [rounds.closing] * (kills // 10)
                 + [rounds.update_download] * (kills // 10))
        rng.shuffle(later)
        started = time.monotonic()
        while rounds.kills < kills:
            rounds.start_up()
            if rounds.kills < kills:
                (later.pop() if later else rounds.refill)()
        print(f"{rounds.kills} kills in {time.monotonic() - started:.0f} s, {rounds.amid_writes} amid the writing"
              f" of new books' keys, {rounds.installs} after a whole installer had started", flush=True)
        process, _ = start_shown(program)
        check(process.poll() is None, "the program ended after the last kill")
        server.close()


if __name__ == "__main__":
    main()
