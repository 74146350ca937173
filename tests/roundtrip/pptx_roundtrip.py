#!/usr/bin/python3
"""Round trip of real PDFs through paperlane-cli to .pptx and LibreOffice.

    /usr/bin/python3 tests/roundtrip/pptx_roundtrip.py PATH/TO/paperlane-cli [CORPUS]

Converts the round-trip samples of the corpus and GeoTopo (117 pages) to
.pptx, checks every package with tests/pptx/pptx_check.py (one slide per
page, text present where the source has text), then has LibreOffice Impress
convert every .pptx back to PDF and checks that it does so with one page per
slide. Exit status 0 when all passes, 1 otherwise, 77 (skipped) when the
corpus is missing, or when LibreOffice Impress is missing (after the package
checks passed).
"""
import glob
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from writer_roundtrip import page_count, round_trip_problems, run, soffice_to_pdf  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(SOURCE, "tests", "pptx", "pptx_check.py")
PYTHON = "/usr/bin/python3"
IMPRESS = "/usr/lib/libreoffice/program/libsdlo.so"
SKIPPED = 77


def has_text(pdf):
    return bool(run(["pdftotext", "-l", "3", pdf, "-"]).stdout.split())


def main(cli, corpus):
    sources = sorted(glob.glob(os.path.join(corpus, "roundtrip-samples", "*.pdf")))
    geotopo = os.path.join(corpus, "sample-files", "009-pdflatex-geotopo", "GeoTopo-komprimiert.pdf")
    if not sources or not os.path.exists(geotopo):
        print("corpus missing: skipped")
        return SKIPPED
    sources.append(geotopo)
    problems = []
    with tempfile.TemporaryDirectory(prefix="pptx-roundtrip-") as scratch:
        out = os.path.join(scratch, "pptx")
        converted = run([cli, "-f", "pptx", "-t", "4", "-o", out] + sources)
        if converted.returncode != 0:
            problems.append(f"paperlane-cli failed ({converted.returncode}): {converted.stderr[-2000:]}")
        packages = []
        for source in sources:
            name = os.path.splitext(os.path.basename(source))[0]
            package = os.path.join(out, name + ".pptx")
            if not os.path.exists(package):
                problems.append(f"{name}: no .pptx")
                continue
            packages.append((source, package))
            checked = run([PYTHON, CHECK, package])
            if checked.returncode != 0:
                problems.append(f"{name}: {checked.stderr.strip()}")
                continue
            slides = checked.stdout.splitlines()
            if len(slides) != page_count(source):
                problems.append(f"{name}: {len(slides)} slides for {page_count(source)} pages")
            if has_text(source) and not "".join(slides).strip():
                problems.append(f"{name}: the slides hold no text")
        if not problems and not (shutil.which("soffice") and os.path.exists(IMPRESS)):
            print("LibreOffice Impress missing: round trip skipped")
            return SKIPPED
        if shutil.which("soffice") and os.path.exists(IMPRESS):
            back = os.path.join(scratch, "back")
            result = soffice_to_pdf([package for _, package in packages], back, timeout=900)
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
