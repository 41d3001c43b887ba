"""An update of the real program from a local stand-in for the vendor's server (run through
with-desktop.sh):

    update_installer.py NEXT_PROGRAM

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

from fx_e2e import (ProgramCopy, check, click_at, client_geometry, isolate_processes, managed_windows,
                    query_value, running_from, visible_windows, wait_for_window, wait_until)

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVER = os.path.join(SOURCE, "tests", "fixtures", "update", "update_server.py")
PROGRAM_KEY = "HKCU\\Software\\Quorvane\\Folionex"
BOOK = ("Essays", "Ada Quill - On Walking Slowly.htm")
BOOK_STATE = {"Version": 1, "IsReading": 1, "Percentage Complete": 40, "BookMarkCurrent": 1234}
# The library's template in dialog units, and its Options button.
TEMPLATE = (345, 208)
OPTIONS = (156, 35, 55, 17)
NOTICE = "Folionex v1.46 - NEW UPDATE Available: v1.47 Please Use 'Options' -> 'Check for Updates..'"


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


def window_named(pid, name):
    managed = managed_windows()
    return next((w for w in visible_windows(pid) if int(w) in managed and window_name(w) == name), None)


def shown_windows(pid):
    """All the process's windows on the screen, pop-up menus and its tray icon included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return set(result.stdout.split())


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def press(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)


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


def reg(program, *args):
    subprocess.run([os.path.join(program.folder, "folionex-reg"), *args], env=program.env, check=True,
                   capture_output=True)


def make_key(folder):
    """A signing key of this test's own: the PEM file, and the public key as the program reads it."""
    key = os.path.join(folder, "signing.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", key], check=True, capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"], check=True,
                         capture_output=True).stdout
    return key, base64.b64encode(der[-32:]) + b"\n"


def main():
    isolate_processes()
    next_program = sys.argv[1]
    with ProgramCopy() as program:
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
            library = wait_for_window(process)
            wait_until(lambda: window_name(library) == NOTICE, "the notice of 1.47 in the title")

            # Options, then its first item.
            x, y, width, height = client_geometry(library)
            unit = (width / TEMPLATE[0], height / TEMPLATE[1])
            left, top, w, h = OPTIONS
            before = shown_windows(process.pid)
            click_at(x + round((left + w / 2) * unit[0]), y + round((top + h / 2) * unit[1]))
            wait_until(lambda: shown_windows(process.pid) - before, "the options menu")
            press("Down", "Return")
            question = wait_until(lambda: window_named(process.pid, "Update"), "the question")
            wait_until(lambda: active_window() == question, "the question to take the keyboard")
            press("Return")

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


if __name__ == "__main__":
    main()
