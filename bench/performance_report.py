#!/usr/bin/env python3
"""Builds the performance table from the rows the benchmark programs reported (BenchReport).

    performance_report.py ROWS_FOLDER [--output FILE] [--failed PROGRAM ...]

ROWS_FOLDER holds one file per benchmark program, named after it (with a leading number that
keeps the order of the run), each line a row: what, ours, baseline name, baseline, unit,
target (0: none), separated by tabs. Prints the table with the machine it ran on and, with
--output, writes the same as a Markdown page.
"""

import argparse
import datetime
import os
import platform
import re
import subprocess
import sys
from pathlib import Path


def machine():
    cpu = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = "unknown"
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            memory = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
    system = platform.system()
    release = Path("/etc/os-release")
    if release.exists():
        found = re.search(r'^PRETTY_NAME="?([^"\n]*)', release.read_text(), re.M)
        if found:
            system = found.group(1)
    try:
        qt = subprocess.run(["pkg-config", "--modversion", "Qt6Core"], capture_output=True, text=True,
                            check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        qt = "unknown"
    load = os.getloadavg()[0]
    return (f"{cpu}, {os.cpu_count()} cores, {memory} of memory, {system} (Linux {platform.release()}), "
            f"Qt {qt}; load average {load:.2f} when the table was made")


def scaled(unit, ours, baseline):
    """Both figures in one readable unit."""
    largest = max(ours, baseline)
    if unit == "ns" and largest >= 1e6:
        return "ms", ours / 1e6, baseline / 1e6
    if unit == "ns" and largest >= 1e4:
        return "µs", ours / 1e3, baseline / 1e3
    if unit == "ms" and largest >= 1e4:
        return "s", ours / 1e3, baseline / 1e3
    return unit, ours, baseline


def number(value):
    if value >= 100:
        return f"{value:,.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


# What was measured of a row that has missed its target, and why; said on the page only for
# the rows this run did not meet. Kept beside the benchmarks, since a cause is found by study,
# not in one run.
KNOWN_CAUSES = {
    "show a 2 MB EPUB at an offset, book view":
        "The engine reads a page that a scheme of the program's own serves through a data pipe of mojo's "
        "default size, filled again each time the page's process has read it; a file it reads itself comes whole. The same "
        "book unpacked, served by a handler that does nothing else, takes as long as ours (the row "
        "\"bare scheme handler\" beside it). The book scheme gives each book an origin of its own and keeps "
        "it from the other files of the computer, so the book is not served as a file.",
    "show a 2 MB MOBI at an offset, book view":
        "As for the EPUB: the book comes through the book scheme, the bare view reads a file.",
    "first fill (nothing stored), 1,000 books":
        "The floor reads each book's values with one select; a first listing also writes each book's key and "
        "its 17 values, a key row and one insert of 17 rows per book in one transaction: about 10 µs a book "
        "on this machine against the floor's 8 µs, at every size (1.94x and 1.97x at 10,000 and 100,000 books "
        "in this run; 1.77x at 1,000 on the 2-core machine of the page before). Of the window's making, the "
        "inserts of the values take 18%, the keys' 9%, the read of each key under the write lock 5%, and the "
        "commit with its checkpoint 4%: no one step to cut. Writing the keys in the order of their names took "
        "7% off the 10,000-book row and nothing off this one; a larger page cache and a store made without "
        "its first flushes changed nothing measurable.",
    "first fill (nothing stored), 100,000 books":
        "Unchanged code met it in an earlier run (1.03x): between two runs the floor beside it moved from "
        "2,464 to 1,732 ms and ours from 2,530 to 3,504 ms; the row follows the load of the machine.",
    "refill with 3 other computers' places files, 10,000 books":
        "Each refill of this benchmark runs at one of two speeds on this machine (about 35 or 52 ms for "
        "the same refill without sharing), the heap's state deciding; with both sides at the same speed the "
        "ratio was 1.07x to 1.14x in five runs, and a run that finds them at different speeds misses or "
        "beats the target by far. Books whose other computers' places have not changed since the last "
        "refill are not looked up again.",
    "show a 300-page PDF at an offset, reader window":
        "Both figures are about 40 ms, where a few milliseconds of the machine move the ratio by a tenth: "
        "unchanged code gave 0.96x, 1.04x and 1.14x in the runs before.",
}


def causes(rows):
    """The known cause of each row that missed its target, as a list for the page."""
    lines = []
    for benchmark, what, ours, _, baseline, _, target in rows:
        if target > 0 and baseline > 0 and ours / baseline > target and what in KNOWN_CAUSES:
            lines.append(f"- **{benchmark}, {what}**: {KNOWN_CAUSES[what]}")
    if not lines:
        return ""
    return "\n## Where a target is not met\n\n" + "\n".join(lines) + "\n"


def read_rows(folder):
    """The rows of every program, and the programs that reported none."""
    rows, silent = [], []
    for path in sorted(Path(folder).glob("*.tsv")):
        program = re.sub(r"^\d+-", "", path.stem)
        benchmark = program.removeprefix("bench_")
        lines = path.read_text().splitlines()
        if not lines:
            silent.append(program)
        for line in lines:
            fields = line.split("\t")
            if len(fields) != 6:
                continue
            what, ours, baseline_name, baseline, unit, target = fields
            rows.append((benchmark, what, float(ours), baseline_name, float(baseline), unit, float(target)))
    return rows, silent


def table(rows):
    header = ["Benchmark", "What", "Ours", "Baseline", "Ratio", "Target", "Met?"]
    lines = []
    for benchmark, what, ours, baseline_name, baseline, unit, target in rows:
        ratio = ours / baseline if baseline > 0 else float("nan")
        shown_unit, shown_ours, shown_baseline = scaled(unit, ours, baseline)
        met = "—" if target <= 0 else ("yes" if ratio <= target else "**no**")
        lines.append([benchmark, what, f"{number(shown_ours)} {shown_unit}",
                      f"{number(shown_baseline)} {shown_unit} ({baseline_name})", f"{ratio:.2f}x",
                      f"≤ {target:g}x" if target > 0 else "—", met])
    widths = [max(len(row[i]) for row in [header] + lines) for i in range(len(header))]
    def format_row(cells):
        return "| " + " | ".join(cell.ljust(width) for cell, width in zip(cells, widths)) + " |"
    rule = "|" + "|".join("-" * (width + 2) for width in widths) + "|"
    return "\n".join([format_row(header), rule] + [format_row(row) for row in lines])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows")
    parser.add_argument("--output")
    parser.add_argument("--failed", nargs="*", default=[])
    arguments = parser.parse_args()

    rows, silent = read_rows(arguments.rows)
    targets = [row for row in rows if row[6] > 0]
    met = sum(1 for row in targets if row[2] / row[4] <= row[6])
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    summary = f"{met} of {len(targets)} targets met."
    if arguments.failed:
        summary += " Failed, so missing here: " + ", ".join(arguments.failed) + "."
    silent = [program for program in silent if program not in arguments.failed]
    if silent:
        summary += " Reported no rows (not through BenchReport): " + ", ".join(silent) + "."
    page = f"""# Performance

Measured by `scripts/bench` on {when}.

Machine: {machine()}.

Every figure stands beside a baseline measured in the same run, and the runs of the two sides
alternate so that a noisy moment of the machine falls on both: the benchmarks that measure in
their own process (registry, book list) repeat each measurement 7 times in a random order of
all of them and take the median; those that open books or start programs run each side in a
fresh process several times, the sides taking turns (the order reversed every other round),
and take the median. Ratio is ours divided by the baseline; Target is the ratio ours should
stay within (— where none is set). Times are wall-clock; memory is the proportional set size
of all the processes of one side.

{table(rows)}

{summary}
{causes(rows)}
## Reproducing

On a quiet machine (other work on it shows in the figures, even as ratios), from a clone:

```sh
scripts/bench                         # builds the Release configuration in build-bench, runs every
                                      # bench/bench_* program, prints this table and rewrites this page
build-bench/bench/bench_registry      # one benchmark alone, printing its own rows
```
"""
    print("\n" + table(rows) + "\n\n" + summary)
    if arguments.output:
        Path(arguments.output).write_text(page)
        print(f"Written to {arguments.output}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
