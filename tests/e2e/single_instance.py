"""Single instance of the real program on a desktop (run through with-desktop.sh):

    single_instance.py second-start   a second start wakes the running copy and exits 0 at once
    single_instance.py simultaneous   ten copies started together leave one running
    single_instance.py after-kill     a copy killed with SIGKILL does not stop the next start
"""

import os
import signal
import subprocess
import sys
import time

from fx_e2e import ProgramCopy, check, is_viewable, minimise, wait_for_window, wait_until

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


SCENARIOS = {"second-start": second_start, "simultaneous": simultaneous, "after-kill": after_kill}

if __name__ == "__main__":
    SCENARIOS[sys.argv[1]]()
    print(sys.argv[1] + ": ok")
