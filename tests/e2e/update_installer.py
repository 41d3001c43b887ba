"""An update of the real program from a local stand-in for the vendor's server, the update
scenario of suite.py (update(program, NEXT_PROGRAM) on a desktop, in a process namespace).

A program folder at 1.46 with books, one of them half read, asks the server; the library's
title shows the notice of 1.47; "Check for Updates..." downloads the signed installer built by
scripts/package from a folder holding NEXT_PROGRAM (the program built at 1.47), the program
ends, the installer replaces the program files and starts the new version from the same folder.
The books, the reading state and the settings stay as they were.
"""

import base64
import hashlib
import os
import shutil
import subprocess
import sys

from fx_e2e import (OPTIONS, PROGRAM_KEY, LibraryWindow, active_window, check, press, query_value, reg,
                    running_from, shown_windows, wait_until, window_name, window_named)

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVER = os.path.join(SOURCE, "tests", "fixtures", "update", "update_server.py")
BOOK = ("Essays", "Ada Quill - On Walking Slowly.htm")
BOOK_STATE = {"Version": 1, "IsReading": 1, "Percentage Complete": 40, "BookMarkCurrent": 1234}
NOTICE = "Folionex v1.46 - NEW UPDATE Available: v1.47 Please Use 'Options' -> 'Check for Updates..'"


def tree_digest(folder):
    """Every file under folder by its path relative to it, with a digest of its bytes."""
    digests = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digests[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digests


def file_digest(path):
    """A digest of the file's bytes, or None while it is not there."""
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except FileNotFoundError:
        return None


def make_key(folder):
    """A signing key of this test's own: the PEM file, and the public key as the program reads it."""
    key = os.path.join(folder, "signing.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", key], check=True, capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"], check=True,
                         capture_output=True).stdout
    return key, base64.b64encode(der[-32:]) + b"\n"


def update(program, next_program):
    """Updates the program folder to next_program through the program's own update."""
    key, public_key = make_key(program.root)
    with open(os.path.join(program.folder, "update.pub"), "wb") as f:
        f.write(public_key)

    # The update: the program at 1.47 with a loading page of its own, packaged and signed.
    newer = os.path.join(program.root, "newer")
    shutil.copytree(program.folder, newer, symlinks=True)
    shutil.copy2(next_program, os.path.join(newer, "Folionex"))
    with open(os.path.join(newer, "Books", "Loading.html"), "a") as f:
        f.write("<!-- 1.47 -->\n")
    # Installed by the vendor, the update's folder has a launcher that names the vendor's folder.
    launcher = "[Desktop Entry]\nType=Application\nName=Folionex\nExec={}/Folionex\n"
    with open(os.path.join(newer, "folionex.desktop"), "w") as f:
        f.write(launcher.format(newer))
    with open(os.path.join(program.folder, "folionex.desktop"), "w") as f:
        f.write(launcher.format(program.folder))
    server_root = os.path.join(program.root, "server")
    subprocess.run([os.path.join(SOURCE, "scripts", "package"), newer, os.path.join(server_root, "Folionex"), "1.47"],
                   env=dict(os.environ, FOLIONEX_SIGNING_KEY=key), check=True)

    # The user's library: a book changed, a volume of their own, a book half read.
    with open(os.path.join(program.folder, "Books", *BOOK), "a") as f:
        f.write("<!-- the reader's own note -->\n")
    os.mkdir(os.path.join(program.folder, "Books", "Mine"))
    with open(os.path.join(program.folder, "Books", "Mine", "Me - Diary.htm"), "w") as f:
        f.write("<html><body>Mine</body></html>\n")
    book_key = f"{PROGRAM_KEY}\\Books\\{BOOK[0]}\\{BOOK[1]}"
    for name, value in BOOK_STATE.items():
        reg(program, "add", book_key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")

    log = os.path.join(program.root, "requests.log")
    server = subprocess.Popen([sys.executable, SERVER, "--root", server_root, "--log", log],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        reg(program, "add", PROGRAM_KEY, "/v", "VendorSite", "/t", "REG_SZ", "/d", f"http://127.0.0.1:{port}", "/f")
        reg(program, "add", PROGRAM_KEY, "/v", "AutoStart", "/t", "REG_DWORD", "/d", "0", "/f")
        books_before = tree_digest(os.path.join(program.folder, "Books"))
        loading_update = tree_digest(os.path.join(newer, "Books"))["Loading.html"]

        process = program.start()
        library = LibraryWindow(program, process)
        wait_until(lambda: window_name(library.window) == NOTICE, "the notice of 1.47 in the title")

        # Options, then its first item.
        before = shown_windows(process.pid)
        library.click_button(OPTIONS)
        wait_until(lambda: shown_windows(process.pid) - before, "the options menu")
        press("Down", "Return", delay=80)
        question = wait_until(lambda: window_named(process, "Update"), "the question")
        wait_until(lambda: active_window() == question, "the question to take the keyboard")
        press("Return", delay=80)

        # The program ends, and the installer starts the new version from the same folder.
        process.wait(60)
        check(process.returncode == 0, f"the program ended normally: {process.returncode}")
        newer_digest = file_digest(os.path.join(newer, "Folionex"))
        wait_until(lambda: file_digest(program.executable) == newer_digest,
                   "the installer to replace the program", timeout=60)
        started = wait_until(lambda: running_from(program.executable), "the new version to start", timeout=60)
        new_window = wait_until(lambda: window_named(started[0], "Folionex v1.47"), "the new version's window")

        books_after = tree_digest(os.path.join(program.folder, "Books"))
        check(books_after.pop("Loading.html") == loading_update, "the loading page is the update's")
        books_before.pop("Loading.html")
        check(books_after == books_before, "the volumes and books are as they were")
        with open(os.path.join(program.folder, "folionex.desktop")) as f:
            check(f.read() == launcher.format(program.folder), "the user's launcher still names their folder")
        for name, value in BOOK_STATE.items():
            check(int(query_value(program, name, book_key), 0) == value, f"{name} is kept")
        check(query_value(program, "VendorSite") == f"http://127.0.0.1:{port}", "the settings are kept")
        with open(log) as f:
            requests = f.read().split()
        check(requests.count("/Folionex//FolionexUpdate.run") == 1, f"one download: {requests}")
        check(new_window is not None, "the new version shows its library")
    finally:
        server.kill()
        server.wait()
        for pid in running_from(program.executable):
            os.kill(pid, 9)

