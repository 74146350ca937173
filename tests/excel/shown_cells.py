#!/usr/bin/python3
"""Every cell of a workbook as a reader sees it, beside the CSV file of the
same conversion:

    shown_cells.py BOOK.xlsx CSVFOLDER [BOOK.xlsx CSVFOLDER ...] WORKFOLDER

LibreOffice headless (its own profile in WORKFOLDER, one run for all the
workbooks) writes each sheet's cells as it shows them (numbers through
their formats) to a CSV file; the cells' types, values and rich text are
read from the package itself. For each workbook a line "# <name>" (its
file name without .xlsx), then one line per cell that either side holds:

    <sheet>\t<row>\t<column>\t<type>\t<value>\t<shown>\t<csv>\t<marked>

type "n" (number), "s" (text) or "" (none); value the number as Python
writes a float, else empty; shown the LibreOffice text and csv the
program's CSV field, both without the white space at their ends (a
format's padding); marked the text cell's rich text with raised pieces as
^{...} and lowered ones as _{...}. Exits 77 without LibreOffice, 1 when a
file cannot be read."""
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def column_number(letters):
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - ord("A") + 1
    return n


def marked_strings(book):
    """The shared strings, raised and lowered runs marked."""
    if "xl/sharedStrings.xml" not in book.namelist():
        return []
    out = []
    for si in ET.fromstring(book.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
        text = ""
        for r in si.iter(MAIN + "r"):
            t = "".join(x.text or "" for x in r.iter(MAIN + "t"))
            align = r.find(f"{MAIN}rPr/{MAIN}vertAlign")
            place = align.get("val") if align is not None else ""
            text += "^{" + t + "}" if place == "superscript" else "_{" + t + "}" if place == "subscript" else t
        if si.find(MAIN + "r") is None:
            text = "".join(x.text or "" for x in si.iter(MAIN + "t"))
        out.append(text)
    return out


def package_cells(path):
    """{sheet number: {(row, column): (type, value, marked)}}."""
    sheets = {}
    with zipfile.ZipFile(path) as book:
        strings = marked_strings(book)
        for name in book.namelist():
            found = re.fullmatch(r"xl/worksheets/sheet(\d+)\.xml", name)
            if not found:
                continue
            cells = {}
            for c in ET.fromstring(book.read(name)).iter(MAIN + "c"):
                letters, row = re.fullmatch(r"([A-Z]+)(\d+)", c.get("r")).groups()
                v = c.find(MAIN + "v")
                kind = c.get("t", "n")
                if v is None:
                    cells[(int(row), column_number(letters))] = ("", "", "")
                elif kind == "s":
                    cells[(int(row), column_number(letters))] = ("s", "", strings[int(v.text)])
                else:
                    cells[(int(row), column_number(letters))] = ("n", repr(float(v.text)), "")
            sheets[int(found.group(1))] = cells
    return sheets


def read_fields(path, encoding):
    """{(row, column): text} of a tab-separated file, texts stripped."""
    if not os.path.exists(path):
        return {}
    with open(path, encoding=encoding, newline="") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    return {(r, c): text.strip() for r, row in enumerate(rows, 1) for c, text in enumerate(row, 1) if text.strip()}


def main(argv):
    if len(argv) < 4 or len(argv) % 2 != 0:
        print(__doc__, file=sys.stderr)
        return 1
    pairs, work = list(zip(argv[1:-1:2], argv[2:-1:2])), argv[-1]
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice is not installed")
        return 77
    shown = os.path.join(work, "shown")
    # Tab-separated, quoted with '"', UTF-8 (76), English (1033) cells as
    # shown (the ninth token), every sheet (-1).
    options = "Text - txt - csv (StarCalc):9,34,76,1,,1033,false,false,true,false,false,-1"
    subprocess.run([soffice, f"-env:UserInstallation=file://{os.path.abspath(work)}/lo-profile", "--headless",
                    "--convert-to", "csv:" + options, "--outdir", shown] + [book for book, _ in pairs],
                   capture_output=True, timeout=300)
    for book, csv_folder in pairs:
        try:
            sheets = package_cells(book)
        except (OSError, zipfile.BadZipFile, ET.ParseError) as error:
            print(f"cannot read {book}: {error!r}", file=sys.stderr)
            return 1
        stem = os.path.splitext(os.path.basename(book))[0]
        if not glob.glob(os.path.join(shown, stem + "-*.csv")):
            print(f"LibreOffice wrote no sheet of {book}", file=sys.stderr)
            return 1
        print("# " + stem)
        for number, cells in sorted(sheets.items()):
            theirs = read_fields(os.path.join(shown, f"{stem}-Sheet {number}.csv"), "utf-8")
            ours = read_fields(os.path.join(csv_folder, f"Sheet {number}.csv"), "utf-16")
            for key in sorted(set(cells) | set(theirs) | set(ours)):
                kind, value, marked = cells.get(key, ("", "", ""))
                print("\t".join([str(number), str(key[0]), str(key[1]), kind, value, theirs.get(key, ""),
                                 ours.get(key, ""), marked]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
