"""Two computers for real: two copies of the program, each with its own settings, window size
and text size, each sharing its places through its own Syncthing instance (syncthing_pair.py),
on one desktop with an accessibility bus (run through with-accessibility.sh). The list's rows,
the question and the buttons are read and pressed through the bus; the line at the top of the
book is the content anchor that Mark && Exit stores.

    two_computers.py follow    A reads, B's row shows it, B asks: No keeps B's place, Yes A's line
    two_computers.py offline   both read while Syncthing is stopped; once it is back, the side
                               whose state is the older asks about the newer
    two_computers.py kill      the program killed at random moments while it writes its places
                               file: the file is always the old one or the new one, whole

One book, a few steps: two programs with web engines are heavy on a small machine.
"""

import os
import random
import re
import signal
import subprocess
import sys
import time

import pyatspi

from accessibility import descendants, frame_named, library_window, named
from fx_e2e import (PROGRAM_KEY, ProgramCopy, check, client_geometry, press, query_value, reg, screen_digest,
                    show_volume, wait_for_window, wait_until, window_named)
from syncthing_pair import SYNC_TIMEOUT, SyncthingPair, read_file, write_file

VOLUME = "Shared"
TITLE = "The Long Tide"
FILE = f"Nell Ashby - {TITLE}.htm"
BOOK_KEY = f"{PROGRAM_KEY}\\Books\\{VOLUME}\\{FILE}"
LINES = 240
# Loading a book, or a refill after a sync, on a machine that runs two web engines.
SLOW = 90


def make_book(path):
    """Short lines, each a paragraph of its own that no window here wraps, each told apart by its
    number: the anchor of the line at the top is then the same at any width and text size."""
    lines = "\n".join(f"<p>Line {n:03}: the tide turns at the harbour wall.</p>" for n in range(1, LINES + 1))
    with open(path, "w") as book:
        book.write(f"<html><head><title>{TITLE}</title></head><body>\n<h1>{TITLE}</h1>\n{lines}\n</body></html>\n")


class Computer:
    """One computer: a program copy with the shared book, pointed at its Syncthing folder under
    its own name, with its own reader window and text size for the book."""

    def __init__(self, name, folder, window, text_size, computer_id=None):
        self.name = name
        self.program = ProgramCopy()
        books = os.path.join(self.program.folder, "Books")
        os.mkdir(os.path.join(books, VOLUME))
        make_book(os.path.join(books, VOLUME, FILE))
        show_volume(self.program, VOLUME)
        values = [("PlacesFolder", "REG_SZ", folder), ("ComputerName", "REG_SZ", name)]
        if computer_id:
            values.append(("ComputerId", "REG_SZ", computer_id))
        for value, kind, data in values:
            reg(self.program, "add", PROGRAM_KEY, "/v", value, "/t", kind, "/d", data, "/f")
        # Being read, at the top: Mark && Exit then asks nothing.
        x, y, width, height = window
        for value, data in [("Version", 1), ("IsReading", 1), ("FontSize", text_size), ("WindowRect.X", x),
                            ("WindowRect.Y", y), ("WindowRect.CX", width), ("WindowRect.CY", height)]:
            reg(self.program, "add", BOOK_KEY, "/v", value, "/t", "REG_DWORD", "/d", str(data), "/f")
        self.process = self.app = self.library = None

    def close(self):
        self.program.__exit__(None, None, None)

    def start(self):
        self.process = self.program.start()
        self.app, self.library = library_window(self.process)

    def table(self):
        return next(node for node in descendants(self.library)
                    if node.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE))

    def row_percent(self):
        """The "%" column of the book's row, as the list shows it."""
        try:
            return self.table().queryTable().getAccessibleAt(0, 3).name.strip()
        except Exception:  # the list is being filled again
            return None

    def stored(self):
        """The book's stored percentage, anchor and time of change."""
        return (int(query_value(self.program, "Percentage Complete", BOOK_KEY) or "0", 0),
                query_value(self.program, "ContentAnchor", BOOK_KEY) or "",
                query_value(self.program, "StateTime", BOOK_KEY) or "")

    def open_book(self):
        """Selects the row and presses Open Book through the bus."""
        wait_until(lambda: self.row_percent() is not None, f"{self.name}'s book row")
        check(self.table().queryTable().addRowSelection(0), f"{self.name}'s row selected")
        named(descendants(self.library), pyatspi.ROLE_PUSH_BUTTON, "Open Book").queryAction().doAction(0)

    def question(self):
        """The text of the program's question box, once it shows; None while there is none."""
        box = frame_named(self.app, {"Folionex"})
        if box is None:
            return None
        labels = [node.name for node in descendants(box) if node.getRole() == pyatspi.ROLE_LABEL and node.name]
        return (box, " ".join(labels)) if labels else None

    def answer(self, button):
        box, _ = wait_until(self.question, f"{self.name}'s question")
        named(descendants(box), pyatspi.ROLE_PUSH_BUTTON, button).queryAction().doAction(0)

    def reader(self):
        """The reader once it takes input."""
        frame = wait_until(lambda: frame_named(self.app, {TITLE}), f"{self.name}'s reader", SLOW)
        auto = wait_until(lambda: named(descendants(frame), pyatspi.ROLE_PUSH_BUTTON, "Auto Scrolling (Key A)"),
                          f"{self.name}'s reader buttons")
        wait_until(lambda: auto.getState().contains(pyatspi.STATE_SENSITIVE), f"{self.name}'s book to load", SLOW)
        window = wait_until(lambda: window_named(self.process, {TITLE}), f"{self.name}'s reader window")
        return frame, window

    def read(self, window, pages):
        """Pages down in the book with the keyboard, and waits for the page to stand still."""
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], capture_output=True)
        wait_until(lambda: still(window), f"{self.name}'s book to show")
        press(*["Next"] * pages, delay=150)
        wait_until(lambda: still(window), f"{self.name}'s page to stand still")

    def mark_and_exit(self, frame):
        """Mark && Exit through the bus; waits until the state is stored and the library back."""
        before = self.stored()
        named(descendants(frame), pyatspi.ROLE_PUSH_BUTTON, "Bookmark and Exit to the Library").queryAction().doAction(0)
        wait_until(lambda: self.stored() != before, f"{self.name}'s place to be stored")
        wait_until(lambda: self.library.getState().contains(pyatspi.STATE_SHOWING), f"{self.name}'s library")
        return self.stored()

    def read_and_close(self, pages, answer=None):
        """Opens the book, answers the question when one is expected, reads and closes it; the
        question's text (None when none was expected) and the stored state."""
        self.open_book()
        asked = None
        if answer:
            _, asked = wait_until(self.question, f"{self.name}'s question", SLOW)
            self.answer(answer)
        frame, window = self.reader()
        check(answer or self.question() is None, f"{self.name} asks nothing: {self.question()}")
        if pages:
            self.read(window, pages)
        return asked, self.mark_and_exit(frame)


def still(window):
    """The window's picture is the same over half a second."""
    rect = client_geometry(window)
    before = screen_digest(*rect)
    time.sleep(0.5)
    return screen_digest(*rect) == before


def line_of(anchor):
    """The line an anchor names: its text's line number."""
    found = re.search(r"Line (\d{3})", anchor)
    check(found, f"the anchor names a line: {anchor!r}")
    return int(found.group(1))


def asks_about(question, computer, percent):
    check(question and question.startswith(f"You last read this book on {computer} ({percent}%, ")
          and question.endswith("Continue from there?"), f"the question: {question!r}")


def computers(pair):
    desk = Computer("DESK", pair.folder("A"), (0, 0, 760, 620), 1)
    laptop = Computer("LAPTOP", pair.folder("B"), (300, 200, 960, 780), 3)
    return desk, laptop


def follow():
    with SyncthingPair() as pair:
        desk, laptop = computers(pair)
        try:
            desk.start()
            laptop.start()
            # The laptop's own place first, a little way in.
            _, (laptop_percent, laptop_anchor, _) = laptop.read_and_close(2)
            # The desk is asked about it, keeps its own place (the top) and reads to about half.
            wait_until(lambda: desk.row_percent() == f"{laptop_percent}%",
                       f"the desk's row to show the laptop's {laptop_percent}%", SYNC_TIMEOUT + SLOW)
            question, (desk_percent, desk_anchor, _) = desk.read_and_close(6, answer="No")
            asks_about(question, "LAPTOP", laptop_percent)
            check(30 <= desk_percent <= 70, f"the desk read to about half: {desk_percent}%")
            check(line_of(desk_anchor) > line_of(laptop_anchor), "the desk's line is further on")

            wait_until(lambda: laptop.row_percent() == f"{desk_percent}%",
                       f"the laptop's row to show the desk's {desk_percent}%", SYNC_TIMEOUT + SLOW)
            # No: the laptop's own line stays at the top. Closing it there makes the laptop's
            # state the newest.
            question, (laptop_percent, kept, _) = laptop.read_and_close(0, answer="No")
            asks_about(question, "DESK", desk_percent)
            check(line_of(kept) == line_of(laptop_anchor), f"No keeps the laptop's line: {kept!r}, was {laptop_anchor!r}")

            # The desk is asked in turn, keeps its own place and reads on; this time the laptop
            # continues from there.
            desk_line = line_of(desk_anchor)
            wait_until(lambda: desk.row_percent() == f"{laptop_percent}%",
                       f"the desk's row to show the laptop's {laptop_percent}%", SYNC_TIMEOUT + SLOW)
            question, (desk_percent, desk_anchor, _) = desk.read_and_close(2, answer="No")
            asks_about(question, "LAPTOP", laptop_percent)
            check(line_of(desk_anchor) > desk_line, f"the desk read on from its own line {desk_line}: {desk_anchor!r}")
            wait_until(lambda: laptop.row_percent() == f"{desk_percent}%",
                       f"the laptop's row to show the desk's {desk_percent}%", SYNC_TIMEOUT + SLOW)
            question, (percent, anchor, _) = laptop.read_and_close(0, answer="Yes")
            asks_about(question, "DESK", desk_percent)
            check(line_of(anchor) == line_of(desk_anchor), f"Yes shows the desk's line: {anchor!r}, the desk's {desk_anchor!r}")
            print(f"passed: the desk's line {line_of(desk_anchor)} at {desk_percent}% is the laptop's at {percent}%")
        finally:
            desk.close()
            laptop.close()


def offline():
    with SyncthingPair() as pair:
        desk, laptop = computers(pair)
        try:
            desk.start()
            laptop.start()
            pair.stop("A")
            pair.stop("B")
            _, desk_state = desk.read_and_close(3)
            time.sleep(1.1)  # the laptop's change is at a later second: the newer
            _, laptop_state = laptop.read_and_close(7)
            check(line_of(laptop_state[1]) != line_of(desk_state[1]), "two different places")
            pair.start("A")
            pair.start("B")

            # The laptop's own state is the newest: it opens there without asking.
            _, (laptop_percent, anchor, _) = laptop.read_and_close(0)
            check(line_of(anchor) == line_of(laptop_state[1]), f"the laptop keeps its line: {anchor!r}")
            # The desk's state is the older one: the desk asks about the laptop's, and goes there.
            wait_until(lambda: desk.row_percent() == f"{laptop_percent}%",
                       f"the desk's row to show the laptop's {laptop_percent}%", SYNC_TIMEOUT + SLOW)
            question, (_, anchor, _) = desk.read_and_close(0, answer="Yes")
            asks_about(question, "LAPTOP", laptop_percent)
            check(line_of(anchor) == line_of(laptop_state[1]), f"the desk at the laptop's line: {anchor!r}")
        finally:
            desk.close()
            laptop.close()


DESK_ID = "0123456789abcdef0123456789abcdef"
OTHER_LIBRARY = 50000


def old_places_file(token, percent):
    """The desk's places file as an earlier write left it: many books of its own that this
    library does not list, and the shared book at another percentage than the settings hold."""
    lines = [f"folionex-places\t1\t{DESK_ID}\t{token}"]
    lines += [f"Elsewhere {n % 40}\tAuthor {n} - Title {n}.htm\treading\t{n % 100}\t2\t2026-12-18T21:40:05Z\tDESK\t"
              for n in range(OTHER_LIBRARY)]
    lines.append(f"{VOLUME}\t{FILE}\treading\t{percent}\t2\t2026-12-18T21:40:05Z\tDESK\t")
    return ("\n".join(lines) + "\n").encode()


def parsed(data):
    """The places file's books, by volume and file, and its header; fails on anything malformed."""
    lines = data.split(b"\n")
    check(lines[-1] == b"", "the file ends with a line feed")
    header = lines[0].split(b"\t")
    check(len(header) == 4 and header[:3] == [b"folionex-places", b"1", DESK_ID.encode()], f"the header: {lines[0]!r}")
    books = {}
    for line in lines[1:-1]:
        fields = line.split(b"\t")
        check(len(fields) == 8, f"a line of eight fields: {line!r}")
        books[(fields[0], fields[1])] = fields
    return header, books


def writing(process, folder, name):
    """The program has a file of the folder open other than its places file: the new one being
    written (an unnamed temporary file shows as "#number (deleted)")."""
    try:
        targets = [os.readlink(f"/proc/{process.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{process.pid}/fd")]
    except OSError:
        return False
    return any(target.startswith(folder + "/") and target != os.path.join(folder, name) for target in targets)


def kill():
    """The desk starts with a places file that disagrees with its settings, and so writes a new
    one; it is killed at a random moment of the start, again and again."""
    kills = int(os.environ.get("FOLIONEX_PLACES_KILLS", "25"))
    seed = int(os.environ.get("FOLIONEX_PLACES_SEED", str(random.randrange(1 << 32))))
    rng = random.Random(seed)
    print(f"{kills} kills, seed {seed}", flush=True)
    with SyncthingPair() as pair:
        desk = Computer("DESK", pair.folder("A"), (0, 0, 760, 620), 1, DESK_ID)
        try:
            reg(desk.program, "add", BOOK_KEY, "/v", "Percentage Complete", "/t", "REG_DWORD", "/d", "40", "/f")
            reg(desk.program, "add", BOOK_KEY, "/v", "StateTime", "/t", "REG_SZ", "/d", "2026-12-18T21:40:05Z", "/f")
            folder = pair.folder("A")
            name = f"DESK-{DESK_ID}.folionex-places"
            shared = (VOLUME.encode(), FILE.encode())

            def new_written(old):
                data = read_file(folder, name)
                return data if data != old else None

            # How long a start takes to write the file: the kills fall within it and a little after.
            old = old_places_file("calibrate", 10)
            write_file(folder, name, old)
            started = time.monotonic()
            process = desk.program.start()
            wait_until(lambda: new_written(old), "the first write", SLOW)
            written_after = time.monotonic() - started
            wait_for_window(process)
            process.send_signal(signal.SIGKILL)
            process.wait()
            print(f"the file is written {written_after:.2f} s after the start", flush=True)

            # Half the kills at random moments of the start, half as soon as the file being
            # written is seen open (a temporary file in the folder, named or not). The write
            # takes about a millisecond: the count of kills amid it is printed, not required.
            olds = news = amid = 0
            for round_ in range(kills):
                old = old_places_file(f"round{round_}", 10)
                write_file(folder, name, old)
                process = desk.program.start()
                if round_ % 2:
                    time.sleep(rng.uniform(0.5, 1.5) * written_after)
                else:
                    wait_until(lambda: writing(process, folder, name) or new_written(old), "the write", SLOW)
                    time.sleep(rng.uniform(0, 0.01))
                    amid += writing(process, folder, name)
                check(process.poll() is None, f"the program ended by itself with {process.returncode}")
                process.send_signal(signal.SIGKILL)
                process.wait()
                data = read_file(folder, name)
                header, books = parsed(data)
                if data == old:
                    olds += 1
                    continue
                news += 1
                check(header[3] != f"round{round_}".encode(), "a new write has a token of its own")
                check(len(books) == OTHER_LIBRARY + 1, f"the new file keeps every book: {len(books)}")
                check(books[shared][3] == b"40", f"the new file holds the settings' place: {books[shared]}")
            leftovers = [entry for entry in os.listdir(folder) if entry != name and not entry.startswith(".st")]
            print(f"after {kills} kills, {amid} amid the writing: the old file {olds} times, the new {news} times; "
                  f"left over from writes cut short: {leftovers}", flush=True)
            check(all(not entry.endswith(".folionex-places") for entry in leftovers),
                  f"nothing half written under a places file's name: {leftovers}")
            # The last file reaches the other computer whole.
            pair.wait_for_file("B", name, read_file(folder, name))
        finally:
            desk.close()


def main():
    # No process namespace: the accessibility bus knows the programs by their pids as this
    # script sees them; the test ends only the processes it started.
    scenarios = {"follow": follow, "offline": offline, "kill": kill}
    scenarios[sys.argv[1]]()


if __name__ == "__main__":
    main()
