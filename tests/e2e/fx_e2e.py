"""Helpers for end-to-end tests of the real Folionex program.

A test makes a ProgramCopy (the built program folder copied to a temporary folder, with its own
settings and runtime folders), starts copies of the program from it, and waits for what it
expects with wait_until; nothing waits a fixed time. Window helpers need the desktop that
with-desktop.sh provides.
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
    XDG_CONFIG_HOME and XDG_RUNTIME_DIR. On leaving, every process it started is killed and
    the folder removed."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="fx-e2e-")
        self.folder = os.path.join(self.root, "program")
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


def isolate_processes():
    """Runs the rest of this script in a process namespace of its own, so that ending
    processes by name cannot reach anything outside the test. Exits 77 (skipped) where the
    system allows no such namespace; under CI (FOLIONEX_CI=1), which runs as root and must run
    every test, that is a failure. There is no other safe way: outside a namespace the test
    would end the user's own copies of the program."""
    if os.environ.get("FX_E2E_ISOLATED") == "1":
        return
    namespace = ["--pid", "--fork", "--mount-proc", "--kill-child"]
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
