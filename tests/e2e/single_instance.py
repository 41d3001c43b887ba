"""Single instance of the real program on a desktop (run through with-desktop.sh):

    single_instance.py second-start   a second start wakes the running copy and exits 0 at once
    single_instance.py simultaneous   ten copies started together leave one running
    single_instance.py after-kill     a copy killed with SIGKILL does not stop the next start
    single_instance.py early-wake     of two starts 100 ms apart one wakes the other, which still
                                      makes its tray icon and its update check
"""

import os
import signal
import subprocess
import sys
import time

from fx_e2e import (ProgramCopy, active_window, check, is_minimised, is_viewable, minimise, wait_for_icon,
                    wait_for_window, wait_until)
from suite import prepare

SOCKET = "folionex/strMutexFOLIONEX.socket"


def second_start():
    with ProgramCopy() as program:
        first = program.start()
        window = wait_for_window(first)
        minimise(window)

        started = time.monotonic()
        second = program.start()
        second.wait(timeout=30)
        elapsed = time.monotonic() - started

        check(second.returncode == 0, f"the second copy ended with {second.returncode}")
        check(elapsed < 1.0, f"the second copy took {elapsed:.2f} s to end")
        wait_until(lambda: is_viewable(window), "the first copy's window to come back")
        check(first.poll() is None, "the first copy ended")
        check(program.running() == [first.pid], f"running copies: {program.running()}")


def simultaneous():
    with ProgramCopy() as program:
        copies = [program.start() for _ in range(10)]
        wait_until(lambda: sum(c.poll() is not None for c in copies) == 9, "nine copies to end")

        ended = [c for c in copies if c.poll() is not None]
        check(all(c.returncode == 0 for c in ended),
              f"exit codes: {[c.returncode for c in ended]}")
        survivor = next(c for c in copies if c.poll() is None)
        wait_for_window(survivor)
        check(program.running() == [survivor.pid], f"running copies: {program.running()}")


def after_kill():
    with ProgramCopy() as program:
        killed = program.start()
        wait_for_window(killed)
        killed.send_signal(signal.SIGKILL)
        killed.wait(timeout=30)
        check(os.path.exists(os.path.join(program.runtime, SOCKET)),
              "the killed copy left no socket behind: nothing stale to recover from")

        successor = program.start()
        window = wait_for_window(successor)
        check(program.running() == [successor.pid], f"running copies: {program.running()}")

        # The successor answers wakes where the killed copy left its socket.
        minimise(window)
        check(subprocess.run([program.executable], env=program.env, timeout=30).returncode == 0,
              "a further start failed")
        wait_until(lambda: is_viewable(window), "the successor's window to come back")


def early_wake():
    """A later run's second start in the first 100 ms of the first, before the first has drawn
    its window, made its tray icon or listens for wakes: the copy that did not take the lock
    ends, the other's window comes forward, and what that one does once its window is drawn
    still happens."""
    with ProgramCopy() as program:
        server = prepare(program)
        first = program.start()
        started = time.monotonic()
        second = program.start()
        check(time.monotonic() - started < 0.1, "the second copy started later than 100 ms after the first")
        # Either may take the lock: two starts so close together race for it.
        wait_until(lambda: (first.poll() is None) != (second.poll() is None), "one of the copies to end")
        elapsed = time.monotonic() - started
        ended, survivor = (first, second) if first.poll() is not None else (second, first)
        check(ended.returncode == 0, f"the copy that woke the other ended with {ended.returncode}")
        # One that never reached the other would have kept trying for 5 s before giving up.
        check(elapsed < 4.0, f"the copy that woke the other took {elapsed:.2f} s to end")

        window = wait_for_window(survivor)
        wait_until(lambda: active_window() == window and is_viewable(window) and not is_minimised(window),
                   "the running copy's window to come forward")
        wait_for_icon(survivor)
        wait_until(lambda: "/Folionex//update.txt" in server.requests(), "the quiet update check")
        check(program.running() == [survivor.pid], f"running copies: {program.running()}")


SCENARIOS = {"second-start": second_start, "simultaneous": simultaneous, "after-kill": after_kill,
             "early-wake": early_wake}

if __name__ == "__main__":
    SCENARIOS[sys.argv[1]]()
    print(sys.argv[1] + ": ok")
