"""The kill verb of the real program ends every other process running from a file named
Folionex, in any capitals, and nothing else: not a program of another name, not itself. It
needs no display.

    kill_verb.py SLEEPER    (SLEEPER: a program that only sleeps, copied under the names tried)
"""

import os
import shutil
import subprocess
import sys

from fx_e2e import ProgramCopy, check, ended_by_kill, isolate_processes


def stand_ins(program, sleeper):
    """Copies of the sleeper named like the program, in other capitals, and otherwise."""
    processes = {}
    for name in ("Folionex", "FOLIONEX", "Other"):
        folder = os.path.join(program.root, "stand-in-" + name)
        os.mkdir(folder)
        path = shutil.copy(sleeper, os.path.join(folder, name))
        processes[name] = subprocess.Popen([path])
        program.processes.append(processes[name])
    return processes


def main():
    isolate_processes()
    sleeper = sys.argv[1]
    for verb in ("Kill", "kill", "KILL"):
        with ProgramCopy() as program:
            others = stand_ins(program, sleeper)
            for display in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                program.env.pop(display, None)
            caller = subprocess.run([program.executable, verb], env=program.env, timeout=30,
                                    capture_output=True, text=True)

            check(caller.returncode == 0,
                  f"'Folionex {verb}' ended with {caller.returncode}: {caller.stderr.strip()}")
            check(caller.stdout == "" and caller.stderr == "",
                  f"'Folionex {verb}' printed: {caller.stdout}{caller.stderr}")
            check(ended_by_kill(others["Folionex"]), f"'Folionex {verb}' left Folionex running")
            check(ended_by_kill(others["FOLIONEX"]), f"'Folionex {verb}' left FOLIONEX running")
            check(others["Other"].poll() is None, f"'Folionex {verb}' ended Other")
    print("kill verb: ok")


if __name__ == "__main__":
    main()
