#!/usr/bin/env python3
"""No workbook of the corpus holds a number its page does not print: every
PDF of the corpus but the hostile set goes through paperlane-cli to .xlsx in
one call, and tests/excel/invented_numbers.py looks at every number cell
(its integer part must be a number the page prints, digit groups joined
only as printed thousands are).

Usage: excel_numbers.py PAPERLANE_CLI CORPUS_DIR
Exits 77 (skipped) when CORPUS_DIR holds no PDF."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "excel"))
import invented_numbers  # noqa: E402

# The password of the corpus's encrypted sample.
PASSWORD = "openpassword"


def main():
    cli, corpus = sys.argv[1], sys.argv[2]
    pdfs = []
    for folder, subfolders, files in os.walk(corpus):
        subfolders[:] = sorted(s for s in subfolders if s != "hostile")
        pdfs += [os.path.join(folder, f) for f in sorted(files) if f.lower().endswith(".pdf")]
    if not pdfs:
        print("no PDFs in", corpus)
        return 77
    with tempfile.TemporaryDirectory(prefix="paperlane-excel-numbers-") as out:
        subprocess.run([cli, "-f", "xlsx", "--password", PASSWORD, "-o", out] + pdfs, capture_output=True)
        result = subprocess.run([sys.executable, invented_numbers.__file__, out] + pdfs, capture_output=True,
                                text=True)
    print(result.stdout, end="")
    print(result.stderr, end="", file=sys.stderr)
    if result.returncode != 0 or "invented:" in result.stdout:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
