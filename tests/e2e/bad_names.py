"""A Books folder of hostile names in the real program on a desktop (run through with-desktop.sh):
volumes and books whose names are not UTF-8, hold a line break, a backslash or a format, are 255
bytes long or start with a dash or a dot, and links that loop or lead out of the Books folder.
Every volume is listed and refilled in turn and the program ends with Enter: each book is
stored under its own name (a backslash name cannot be a key and keeps no state), nothing that
a link reaches outside the Books folder is opened, and nothing hangs.

    bad_names.py
"""

import ctypes
import os
import shutil
import sqlite3
import subprocess

from fx_e2e import ProgramCopy, check, wait_for_window

PLAIN = b"Author - Book.htm"
# Volumes holding PLAIN, and books in the volume "Plain".
ODD_VOLUMES = [b".dotted", b"-dashed", b"line\nbreak", b"bad \xff\xfe utf8", b"%s%n%x", b"v" * 255, b"back\\slash"]
ODD_BOOKS = [b".dotted - Name.htm", b"-dashed - Name.htm", b"line\nbreak - Name.htm", b"bad \xff\xfe - utf8.htm",
             b"%s%n%x - Title.htm", b"n" * 251 + b".htm", b"back\\slash - Name.htm"]
BOOKS_KEY = b"Software\\Quorvane\\Folionex\\Books\\"
IN_OPEN, IN_ACCESS = 0x20, 0x01


class OpenWatch:
    """inotify on a folder: whether any file in it (or the folder itself) has been opened or read."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        check(self.fd >= 0 and self.libc.inotify_add_watch(self.fd, folder, IN_OPEN | IN_ACCESS) >= 0,
              f"no inotify watch: {os.strerror(ctypes.get_errno())}")

    def seen(self):
        try:
            return len(os.read(self.fd, 65536)) > 0
        except BlockingIOError:
            return False


def lay_out(books, outside):
    """The hostile Books folder; returns the volume and file names that should be stored."""
    for entry in os.listdir(books):
        if os.path.isdir(os.path.join(books, entry)):
            shutil.rmtree(os.path.join(books, entry))
    plain = os.path.join(books, b"Plain")
    stored = set()
    for folder, file in [(volume, PLAIN) for volume in ODD_VOLUMES] + [(b"Plain", book) for book in ODD_BOOKS]:
        os.makedirs(os.path.join(books, folder), exist_ok=True)
        with open(os.path.join(books, folder, file), "w") as book:
            book.write("<p>A book.</p>")
        if b"\\" not in folder + file:
            stored.add((folder, file))

    os.makedirs(os.path.join(outside, b"Folder"))
    with open(os.path.join(outside, b"Elsewhere - Book.htm"), "w") as book:
        book.write("<p>Kept elsewhere.</p>")
    os.mkfifo(os.path.join(outside, b"pipe"))
    for link, target in [(b"self.htm", b"self.htm"), (b"ping.htm", b"pong.htm"), (b"pong.htm", b"ping.htm"),
                         (b"Linked - Book.htm", os.path.join(outside, b"Elsewhere - Book.htm")),
                         (b"Pipe - Book.htm", os.path.join(outside, b"pipe")),
                         (b"Folder - Book.htm", os.path.join(outside, b"Folder"))]:
        os.symlink(target, os.path.join(plain, link))
    os.symlink(b"Loop", os.path.join(books, b"Loop"))
    # A book that is a link to a file elsewhere is the user's own: it is listed (and not opened).
    stored.add((b"Plain", b"Linked - Book.htm"))
    return stored


def stored_books(program):
    """The (volume, file) of every book key that holds a state."""
    hive = os.path.join(program.config, "Folionex", "user.hive")
    if not os.path.exists(hive):
        return set()
    with sqlite3.connect(f"file:{hive}?mode=ro", uri=True) as db:
        db.text_factory = bytes
        paths = [row[0] for row in db.execute(
            "SELECT keys.path FROM keys JOIN vals ON vals.key = keys.id WHERE vals.name = 'Version'")]
    db.close()
    return {tuple(path[len(BOOKS_KEY):].split(b"\\", 1)) for path in paths if path.startswith(BOOKS_KEY)}


def main():
    with ProgramCopy() as program:
        books = os.path.join(program.folder, "Books").encode()
        outside = os.path.join(program.root, "Outside").encode()
        expected = lay_out(books, outside)
        volumes = len([entry for entry in os.listdir(books) if os.path.isdir(os.path.join(books, entry))])

        watch = OpenWatch(outside)
        os.close(os.open(os.path.join(outside, b"Elsewhere - Book.htm"), os.O_RDONLY))
        check(watch.seen(), "the watch does not see a file opened")

        process = program.start()
        window = wait_for_window(process)
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, capture_output=True)
        # The list is filled before the window shows.
        check(stored_books(program) == expected, f"books stored: {sorted(stored_books(program))}")
        # Each volume in turn, then Enter: the program ends and remembers the last one.
        subprocess.run(["xdotool", "key", "--delay", "100", *["Down"] * volumes, "Return"], check=True)
        check(process.wait(timeout=30) == 0, f"the program ended with {process.returncode}")
        check(stored_books(program) == expected, f"books stored: {sorted(stored_books(program))}")
        with sqlite3.connect(os.path.join(program.config, "Folionex", "user.hive")) as db:
            remembered = db.execute("SELECT hex(data) FROM vals WHERE name = 'BookSortNdx'").fetchone()
        db.close()
        check(remembered == (int.to_bytes(volumes, 4, "little").hex().upper(),),
              f"not every volume was listed: the last one remembered is {remembered}")
        check(not watch.seen(), "something outside the Books folder was opened")


if __name__ == "__main__":
    main()
