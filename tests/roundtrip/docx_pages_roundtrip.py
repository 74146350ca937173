#!/usr/bin/python3
"""A page of the PDF is one page of the Word document, in LibreOffice.

    /usr/bin/python3 tests/roundtrip/docx_pages_roundtrip.py PATH/TO/paperlane-cli [CORPUS]

Converts the round-trip samples and the sample files of the corpus to .docx
with paperlane-cli, has LibreOffice convert every .docx back to PDF in one
call, and checks that each comes back with the source's number of pages: a
page whose text a reader sets a little longer than the PDF (wider faces,
wrapped table cells) must not push its last lines onto a page of their own
and move every later page. A file with no page to lay out (a page tree no
reader can walk: its pages measure 0 x 0) and a file locked by a password
(none is given here) may give no .docx. Exit status 0
when all holds, 1 otherwise, 77 (skipped) without the corpus or LibreOffice.
"""
import glob
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from writer_roundtrip import round_trip_problems, run, soffice_to_pdf  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(HERE))
SKIPPED = 77


def may_give_no_output(pdf):
    info = run(["pdfinfo", pdf])
    if info.returncode != 0 and "password" in info.stderr.lower():
        return True
    return re.search(r"^Page size:\s+0 x 0 pts", info.stdout, re.M) is not None


def main(cli, corpus):
    sources = sorted(glob.glob(os.path.join(corpus, "roundtrip-samples", "*.pdf")))
    sources += sorted(glob.glob(os.path.join(corpus, "sample-files", "*", "*.pdf")))
    if not sources:
        print("corpus missing: skipped")
        return SKIPPED
    if not shutil.which("soffice"):
        print("LibreOffice missing: skipped")
        return SKIPPED
    problems = []
    with tempfile.TemporaryDirectory(prefix="docx-pages-") as scratch:
        out = os.path.join(scratch, "docx")
        # One run for all: a file that fails makes the exit status non-zero,
        # so each file is judged by its own output below.
        converted = run([cli, "-f", "docx", "-t", "4", "-o", out] + sources)
        packages = []
        for source in sources:
            name = os.path.splitext(os.path.basename(source))[0]
            package = os.path.join(out, name + ".docx")
            if os.path.exists(package):
                packages.append((source, package))
            elif not may_give_no_output(source):
                problems.append(f"{name}: no .docx ({converted.stderr[-500:]})")
        back = os.path.join(scratch, "back")
        result = soffice_to_pdf([package for _, package in packages], back, timeout=1500)
        if result.returncode != 0:
            problems.append(f"LibreOffice failed ({result.returncode}): {result.stderr[-2000:]}")
        problems += round_trip_problems(packages, back)
    for problem in problems:
        print(problem)
    print(f"{len(sources)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    default = os.path.join(os.path.dirname(SOURCE), "shared", "corpus")
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else default))
