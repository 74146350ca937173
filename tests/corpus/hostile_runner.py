#!/usr/bin/env python3
"""The runner over the hostile PDFs (bombs, damaged trees, odd encryption):
each file in txt, docx and png (page 1) under a per-file limit of processor
time. No run may crash or pass the limit, and every failure message must say
why. The limit counts the processor time of the run, so a loaded machine does
not make a run fail; a run that waits on nothing but takes four times the limit
on the clock is stopped as a hang.

Usage: hostile_runner.py PAPERLANE_CLI CORPUS_DIR [LIMIT_SECONDS]
Exits 77 (skipped) when CORPUS_DIR/hostile is absent."""
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

FORMATS = (("txt", []), ("docx", []), ("png", ["-p", "1"]))
# A failure line that names pages, or a file that cannot be opened, but no
# cause.
BARE_PAGE_FAILURE = re.compile(r"(pages could not be converted|The PDF document cannot be opened)\.\s*$")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    cli, corpus = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    folder = os.path.join(corpus, "hostile")
    if not os.path.isdir(folder):
        print("no hostile folder in", corpus)
        return 77
    faults = []
    with tempfile.TemporaryDirectory(prefix="paperlane-hostile-") as out:
        for name in sorted(f for f in os.listdir(folder) if f.endswith(".pdf")):
            path = os.path.join(folder, name)
            for fmt, extra in FORMATS:
                start = time.monotonic()
                cpu_before = children_cpu()
                try:
                    run = subprocess.run([cli, "-f", fmt, "-t", "1", "-o", out, *extra, path],
                                         capture_output=True, text=True, errors="replace",
                                         timeout=4 * limit)
                except subprocess.TimeoutExpired:
                    faults.append(f"{name} {fmt}: still running after {4 * limit:.0f} s")
                    continue
                took = time.monotonic() - start
                cpu = children_cpu() - cpu_before
                print(f"{name} {fmt}: exit {run.returncode} in {took:.1f} s ({cpu:.1f} s of processor)")
                if cpu > limit:
                    faults.append(f"{name} {fmt}: took {cpu:.0f} s of processor, over {limit:.0f} s")
                if run.returncode < 0 or run.returncode > 1:
                    faults.append(f"{name} {fmt}: crashed (exit {run.returncode})\n{run.stderr[-2000:]}")
                    continue
                if run.returncode == 1:
                    lines = [l for l in run.stderr.splitlines() if l.startswith("paperlane-cli: ")]
                    if not lines:
                        faults.append(f"{name} {fmt}: failed without a message")
                    for line in lines:
                        if BARE_PAGE_FAILURE.search(line):
                            faults.append(f"{name} {fmt}: no cause in {line!r}")
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
