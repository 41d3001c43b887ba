"""The real program started on a damaged settings store, on a desktop (run through with-desktop.sh):
a hive cut short, with flipped bytes, of random bytes or another program's database is moved
aside as it was found (user.hive.corrupt-*), the library window opens with the defaults and a
fresh hive takes the new settings, and the next start uses that hive; an empty file is a new
hive. On a full disk (a file-size limit of 0 bytes) the program starts as well, and the hive it
could not write to is left where it was, whole.

    corrupt_store.py
"""

import glob
import os
import random
import resource
import sqlite3
import subprocess

from fx_e2e import ProgramCopy, check, query_value, wait_for_window, wait_until

PROGRAM_KEY = "HKCU\\Software\\Quorvane\\Folionex"
# The sample library: a book in each volume, listed by a start that uses the defaults.
SAMPLE_BOOKS = ["Essays\\Ada Quill - On Walking Slowly.htm", "Guides\\Tobias Fenn - A Short Guide to Tea.pdf",
                "Poetry\\Rowan-Small Hours.htm", "Stories\\Owen Tally - The Clockmaker's Apprentice.htm"]
PAGE = 4096


def sound_hive(program):
    """A hive of several pages written by folionex-reg: remembered volume 2 and many other keys."""
    lines = ["Windows Registry Editor Version 5.00", "", f"[{PROGRAM_KEY.replace('HKCU', 'HKEY_CURRENT_USER')}]",
             '"BookSortNdx"=dword:00000002', ""]
    for n in range(150):
        lines += [f"[HKEY_CURRENT_USER\\Software\\Quorvane\\Folionex\\Books\\Old\\Author {n} - Title {n}.htm]",
                  '"Version"=dword:00000001', f'"BookMarkCurrent"=dword:{n:08x}', ""]
    reg_file = os.path.join(program.root, "sound.reg")
    with open(reg_file, "w") as out:
        out.write("\r\n".join(lines))
    subprocess.run([os.path.join(program.folder, "folionex-reg"), "import", reg_file], env=program.env,
                   check=True, capture_output=True)
    hive = hive_path(program)
    check(not os.path.exists(hive + "-wal"), "the sound hive still has a write-ahead log")
    with open(hive, "rb") as sound:
        return bytearray(sound.read())


def hive_path(program):
    return os.path.join(program.config, "Folionex", "user.hive")


def write_hive(program, data):
    os.makedirs(os.path.dirname(hive_path(program)), exist_ok=True)
    with open(hive_path(program), "wb") as out:
        out.write(data)


def flipped(data, offsets):
    for offset in offsets:
        data[offset] ^= 0xFF
    return data


def foreign_database(program):
    os.makedirs(os.path.dirname(hive_path(program)), exist_ok=True)
    with sqlite3.connect(hive_path(program)) as db:
        db.execute("CREATE TABLE notes(text)")
        db.execute("INSERT INTO notes VALUES('not a hive')")
    db.close()


# Each case leaves a damaged hive (from a sound one where it needs one).
DAMAGE = {
    "truncated in the header": lambda p: write_hive(p, sound_hive(p)[:60]),
    "truncated after the first page": lambda p: write_hive(p, sound_hive(p)[:PAGE + 100]),
    "truncated near the end": lambda p: write_hive(p, (lambda d: d[:len(d) * 4 // 5])(sound_hive(p))),
    "one byte flipped in the header": lambda p: write_hive(p, flipped(sound_hive(p), [3])),
    # The first byte of every page after the first says what kind of page it is.
    "a byte flipped on every page": lambda p: write_hive(p, (lambda d: flipped(d, range(PAGE, len(d), PAGE)))(
        sound_hive(p))),
    "random bytes": lambda p: write_hive(p, random.Random(16).randbytes(5 * PAGE)),
    "another program's database": foreign_database,
}


def aside_files(program):
    return glob.glob(hive_path(program) + ".corrupt-*")


def start_and_show(program, preexec_fn=None):
    process = program.start(preexec_fn=preexec_fn)
    wait_for_window(process)
    return process


def end(process):
    check(process.poll() is None, f"the program ended by itself with {process.returncode}")
    process.kill()
    process.wait()


def listed_with_defaults(program):
    """Every volume's book has its key: the list showed all books, not the remembered volume."""
    return all(query_value(program, "Version", f"{PROGRAM_KEY}\\Books\\{book}") == "0x1" for book in SAMPLE_BOOKS)


def damaged(damage):
    with ProgramCopy() as program:
        damage(program)
        with open(hive_path(program), "rb") as hive:
            found = hive.read()
        process = start_and_show(program)
        wait_until(lambda: listed_with_defaults(program), "the defaults and a fresh hive")
        aside = aside_files(program)
        check(len(aside) == 1, f"kept aside: {aside}")
        with open(aside[0], "rb") as kept:
            check(kept.read() == found, "the damaged file was changed")
        end(process)

        process = start_and_show(program)
        check(aside_files(program) == aside, "the fresh hive was moved aside too")
        end(process)


def zero_length():
    with ProgramCopy() as program:
        write_hive(program, b"")
        process = start_and_show(program)
        wait_until(lambda: listed_with_defaults(program), "the empty file to take the settings")
        check(aside_files(program) == [], "an empty file was moved aside")
        end(process)


def no_writes():
    """A file-size limit of 0: no write can make a file longer, as on a full disk."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))


def full_disk():
    with ProgramCopy() as program:
        before = bytes(sound_hive(program))
        end(start_and_show(program, preexec_fn=no_writes))
        check(aside_files(program) == [], "a hive that could not be written was moved aside")
        with open(hive_path(program), "rb") as hive:
            check(hive.read() == before, "the hive changed although nothing could be written")
        check(query_value(program, "BookSortNdx") == "0x2", "the stored settings are gone")
        check(not any(query_value(program, "Version", f"{PROGRAM_KEY}\\Books\\{book}") for book in SAMPLE_BOOKS),
              "a write landed: the disk was not full")
        integrity = subprocess.run(["sqlite3", hive_path(program), "PRAGMA integrity_check"], capture_output=True,
                                   text=True).stdout.strip()
        check(integrity == "ok", f"the hive is damaged: {integrity}")

    # No hive yet: the program starts on its defaults, and once there is room the next start makes one.
    with ProgramCopy() as program:
        end(start_and_show(program, preexec_fn=no_writes))
        check(not listed_with_defaults(program), "a write landed: the disk was not full")
        process = start_and_show(program)
        wait_until(lambda: listed_with_defaults(program), "a hive once there is room")
        end(process)


def main():
    failures = []
    cases = [(name, lambda d=damage: damaged(d)) for name, damage in DAMAGE.items()]
    cases += [("zero length", zero_length), ("full disk", full_disk)]
    for name, case in cases:
        try:
            case()
            print(f"{name}: ok", flush=True)
        except AssertionError as error:
            failures.append(f"{name}: {error}")
            print(failures[-1], flush=True)
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    main()
