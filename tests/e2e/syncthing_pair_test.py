"""Two real Syncthing instances, as syncthing_pair.py sets them up, replicate the shared folder
both ways, bring a side that was offline up to date with the last version, and keep a conflict
copy when both sides changed the same file while apart. It needs no desktop.

    syncthing_pair_test.py
"""

import os
import re

from fx_e2e import check, isolate_processes, running_from
from syncthing_pair import SYNCTHING, SyncthingPair, read_file, write_file

PLACES = "desk-5f3a.folionex-places"


def both_ways(pair):
    write_file(pair.folder("A"), "from-a.folionex-places", b"version 1\nwritten on A\n")
    pair.wait_for_file("B", "from-a.folionex-places", b"version 1\nwritten on A\n")
    write_file(pair.folder("B"), "from-b.folionex-places", b"version 1\nwritten on B\n")
    pair.wait_for_file("A", "from-b.folionex-places", b"version 1\nwritten on B\n")


def offline_side_gets_the_last_version(pair):
    write_file(pair.folder("A"), PLACES, b"first\n")
    pair.wait_for_file("B", PLACES, b"first\n")
    check(pair.stop("B"), "Syncthing B did not shut down cleanly through its REST API")
    write_file(pair.folder("A"), PLACES, b"second\n")
    write_file(pair.folder("A"), PLACES, b"third, the last\n")
    check(read_file(pair.folder("B"), PLACES) == b"first\n", "B's copy changed while B was offline")
    pair.start("B")
    pair.wait_for_file("B", PLACES, b"third, the last\n")


def changes_while_apart_leave_a_conflict_copy(pair):
    name = "shared.folionex-places"
    write_file(pair.folder("A"), name, b"before\n")
    pair.wait_for_file("B", name, b"before\n")
    pair.stop("A")
    pair.stop("B")
    write_file(pair.folder("A"), name, b"changed on A\n")
    write_file(pair.folder("B"), name, b"changed on B, later\n")
    # The newer change keeps the name; the older becomes the copy, on both sides.
    older = os.stat(os.path.join(pair.folder("B"), name)).st_mtime - 60
    os.utime(os.path.join(pair.folder("A"), name), (older, older))
    pair.start("A")
    pair.start("B")
    for side in ("A", "B"):
        pair.wait_for_file(side, name, b"changed on B, later\n")
        copies = pair.wait_for_conflict_copy(side)
        check(len(copies) == 1 and re.fullmatch(r"shared\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}\.folionex-places",
                                                copies[0]),
              f"conflict copies on {side}: {copies}")
        pair.wait_for_file(side, copies[0], b"changed on A\n")


def main():
    isolate_processes(private_network=True)
    for scenario in (both_ways, offline_side_gets_the_last_version, changes_while_apart_leave_a_conflict_copy):
        with SyncthingPair() as pair:
            scenario(pair)
            check(pair.stop_all(), "Syncthing did not shut down cleanly through its REST API")
        check(not running_from(os.path.realpath(SYNCTHING)), "a Syncthing process outlived the pair")
        print("passed:", scenario.__name__)


if __name__ == "__main__":
    main()
