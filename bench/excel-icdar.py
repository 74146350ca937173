#!/usr/bin/python3
"""The ICDAR 2013 table set through paperlane-cli as .xlsx and .csv, scored
with the competition's cell-adjacency measure, and GeoTopo's speed as .xlsx.

    /usr/bin/python3 bench/excel-icdar.py [--check] [--speed]

Scoring: each PDF is converted to .xlsx and to CSV (the sheets' texts, one
file per page, with the same rows and columns). The workbooks are read as a
reader sees them: LibreOffice headless (soffice) writes every sheet's cells
as it shows them (numbers through their formats) to a CSV file; without
LibreOffice only the CSV files are scored. For every true table of
*-str.xml, the true relations are the pairs of a cell and its nearest
non-empty neighbour to the right (rows overlapping) and below (columns
overlapping), as (text, text, direction) with the texts lower-cased and
without white space. The found relations are made the same way from the
sheet of the table's page, restricted to the table's region: sheet cells
whose words lie (at least half of them) inside the table's box, the words'
boxes read with pdftotext -bbox. Precision, recall and F1 are pooled over the
relations of all 67 documents, once for the workbooks as shown and once for
the CSV files, and the cells where the two differ are counted. Printed
beside the figures other tools reach on the same measure from text
alignment (camelot 0.80, tabula-java 0.64).

--check also opens every .xlsx of the set with the shared package check and
openpyxl and converts it with LibreOffice headless (soffice), reporting any
failure. --speed times GeoTopo to .xlsx with 1 and 8 page workers.
Environment: BUILD_DIR (default build), CORPUS (default ../shared/corpus).
"""
import collections
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
CLI = os.path.join(BUILD, "bin", "paperlane-cli")
CORPUS = os.environ.get("CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))
ICDAR = os.path.join(CORPUS, "icdar2013")
GEOTOPO = os.path.join(CORPUS, "sample-files", "009-pdflatex-geotopo", "GeoTopo-komprimiert.pdf")
OTHERS = [("camelot (text alignment)", 0.80), ("tabula-java (guessed areas)", 0.64)]


def norm(text):
    return re.sub(r"\s+", "", text or "").lower()


def relations(cells):
    """cells: (row0, row1, col0, col1, text); the adjacency relations."""
    found = collections.Counter()
    cells = [c for c in cells if norm(c[4])]
    for c in cells:
        right = [d for d in cells if d[2] > c[3] and d[0] <= c[1] and c[0] <= d[1]]
        below = [d for d in cells if d[0] > c[1] and d[2] <= c[3] and c[2] <= d[3]]
        if right:
            nearest = min(d[2] for d in right)
            for d in right:
                if d[2] == nearest:
                    found[(norm(c[4]), norm(d[4]), "H")] += 1
        if below:
            nearest = min(d[0] for d in below)
            for d in below:
                if d[0] == nearest:
                    found[(norm(c[4]), norm(d[4]), "V")] += 1
    return found


def true_tables(path):
    """[(page, box (x1, y1, x2, y2) in PDF space, cells)] of a *-str.xml."""
    tables = []
    for table in ET.parse(path).getroot().iter("table"):
        for region in table.iter("region"):
            page = int(region.get("page"))
            cells, boxes = [], []
            for cell in region.iter("cell"):
                r0 = int(cell.get("start-row"))
                c0 = int(cell.get("start-col"))
                r1 = int(cell.get("end-row", r0))
                c1 = int(cell.get("end-col", c0))
                content = cell.findtext("content") or ""
                cells.append((r0, r1, c0, c1, content))
                b = cell.find("bounding-box")
                if b is not None:
                    # A few boxes of the set carry a stray character.
                    values = [re.sub(r"[^0-9.\-]", "", b.get(k) or "") for k in ("x1", "y1", "x2", "y2")]
                    if all(values):
                        boxes.append(tuple(float(v) for v in values))
            if boxes:
                box = (min(b[0] for b in boxes), min(b[1] for b in boxes),
                       max(b[2] for b in boxes), max(b[3] for b in boxes))
                tables.append((page, box, cells))
    return tables


def page_words(pdf, page):
    """[(word, xMin, yMin, xMax, yMax)] top-down, and the page height."""
    out = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"],
                         capture_output=True, text=True).stdout
    height = float(re.search(r'<page width="[^"]+" height="([^"]+)"', out).group(1))
    words = [(m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4)))
             for m in re.finditer(r'<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>', out)]
    return words, height


def sheet_cells(csv_path, encoding="utf-16"):
    """(row, row, col, col, text) of a page's tab-separated file: the
    program's CSV (UTF-16) or LibreOffice's shown cells (UTF-8), each text
    without the white space at its ends (a format's padding)."""
    if not os.path.exists(csv_path):
        return []
    with open(csv_path, encoding=encoding, newline="") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    return [(r, r, c, c, text.strip()) for r, row in enumerate(rows, 1) for c, text in enumerate(row, 1)
            if text.strip()]


def shown_sheets(books, out):
    """LibreOffice's CSV files of every sheet of the books, cells as shown
    ("<book>-Sheet N.csv" in out); False without LibreOffice."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        return False
    profile = "file://" + os.path.join(out, "lo-profile")
    # Tab-separated, quoted with '"', UTF-8 (76), English (1033) shown cells
    # ("as shown" is the ninth token), every sheet (-1).
    options = "Text - txt - csv (StarCalc):9,34,76,1,,1033,false,false,true,false,false,-1"
    subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to", "csv:" + options,
                    "--outdir", out] + books, capture_output=True, timeout=1800)
    return True


def inside(cells, words, height, box):
    """The cells whose words lie mostly inside the box (PDF space)."""
    x1, y1, x2, y2 = box
    top, bottom = height - y2, height - y1
    pool = collections.Counter(norm(w) for w, a, b, c, d in words
                               if (a + c) / 2 >= x1 - 2 and (a + c) / 2 <= x2 + 2
                               and (b + d) / 2 >= top - 2 and (b + d) / 2 <= bottom + 2)
    kept = []
    for cell in cells:
        tokens = [norm(t) for t in cell[4].split() if norm(t)]
        if not tokens:
            continue
        hits = 0
        for t in tokens:
            if pool[t] > 0:
                hits += 1
        if hits * 2 >= len(tokens):
            for t in tokens:
                if pool[t] > 0:
                    pool[t] -= 1
            kept.append(cell)
    return kept


def relations_score(pdfs, sheet_of, encoding):
    """Pooled precision, recall and F1 of the sheets sheet_of(name, page)."""
    correct = detected = truth = 0
    for pdf in pdfs:
        name = os.path.splitext(os.path.basename(pdf))[0]
        words_of = {}
        for page, box, cells in true_tables(pdf[:-4] + "-str.xml"):
            if page not in words_of:
                words_of[page] = page_words(pdf, page)
            words, height = words_of[page]
            expected = relations(cells)
            found = relations(inside(sheet_cells(sheet_of(name, page), encoding), words, height, box))
            correct += sum((expected & found).values())
            detected += sum(found.values())
            truth += sum(expected.values())
    precision = correct / detected if detected else 0.0
    recall = correct / truth if truth else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return precision, recall, f1


def score(work):
    pdfs = sorted(glob.glob(os.path.join(ICDAR, "competition-dataset-*", "*.pdf")))
    subprocess.run([CLI, "-f", "csv", "-o", work] + pdfs, capture_output=True)
    subprocess.run([CLI, "-f", "xlsx", "-o", work] + pdfs, capture_output=True)
    own = lambda name, page: os.path.join(work, name + ".csv", f"Sheet {page}.csv")
    shown = lambda name, page: os.path.join(work, "shown", f"{name}-Sheet {page}.csv")
    books = sorted(glob.glob(os.path.join(work, "*.xlsx")))
    print(f"ICDAR 2013 cell adjacency, {len(pdfs)} documents, relations pooled:")
    if shown_sheets(books, os.path.join(work, "shown")):
        precision, recall, f1 = relations_score(pdfs, shown, "utf-8")
        print(f"  paperlane .xlsx as shown  precision {precision:.3f}  recall {recall:.3f}  F1 {f1:.3f}")
        cells = differ = 0
        for book in books:
            name = os.path.splitext(os.path.basename(book))[0]
            for sheet in sorted(glob.glob(os.path.join(work, "shown", name + "-Sheet *.csv"))):
                page = int(re.search(r"-Sheet (\d+)\.csv$", sheet).group(1))
                theirs = {(c[0], c[2]): c[4] for c in sheet_cells(sheet, "utf-8")}
                ours = {(c[0], c[2]): c[4] for c in sheet_cells(own(name, page))}
                cells += len(set(theirs) | set(ours))
                differ += sum(1 for k in set(theirs) | set(ours) if theirs.get(k) != ours.get(k))
        print(f"  cells the .csv writes otherwise than the .xlsx shows them: {differ} of {cells}")
    else:
        print("  (LibreOffice is not installed: the workbooks are not scored)")
    precision, recall, f1 = relations_score(pdfs, own, "utf-16")
    print(f"  paperlane .csv            precision {precision:.3f}  recall {recall:.3f}  F1 {f1:.3f}")
    for tool, figure in OTHERS:
        print(f"  {tool:28s} F1 {figure:.2f}")


def check(work):
    import warnings
    warnings.simplefilter("ignore")
    sys.path.insert(0, os.path.join(ROOT, "tests", "office"))
    import package_check
    pdfs = sorted(glob.glob(os.path.join(ICDAR, "competition-dataset-*", "*.pdf")))
    subprocess.run([CLI, "-f", "xlsx", "-o", work] + pdfs, capture_output=True)
    failures = 0
    books = sorted(glob.glob(os.path.join(work, "*.xlsx")))
    for book in books:
        problems = package_check.check_package(book) or package_check.open_with_reader(book)
        for p in problems:
            print(f"  {os.path.basename(book)}: {p}")
        failures += bool(problems)
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    converted = 0
    if soffice:
        out = os.path.join(work, "lo")
        profile = "file://" + os.path.join(work, "lo-profile")
        result = subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                                 "csv", "--outdir", out] + books, capture_output=True, text=True, timeout=1200)
        converted = len(glob.glob(os.path.join(out, "*.csv")))
        if result.returncode != 0 or converted != len(books):
            print(f"  LibreOffice converted {converted} of {len(books)}: {result.stderr.strip()[:300]}")
    refused = failures
    if soffice and converted != len(books):
        failures += 1
    print(f"{len(books)} of {len(pdfs)} PDFs gave .xlsx; {len(books) - refused} pass the package check and "
          f"openpyxl; LibreOffice headless converted {converted}" + ("" if soffice else " (not installed)"))
    return failures == 0 and len(books) == len(pdfs)


def speed(work):
    pages = int(re.search(r"Pages:\s+(\d+)", subprocess.run(["pdfinfo", GEOTOPO], capture_output=True,
                                                              text=True).stdout).group(1))
    for threads in (1, 8):
        best = None
        for _ in range(3):
            out = os.path.join(work, f"speed{threads}")
            shutil.rmtree(out, ignore_errors=True)
            start = time.monotonic()
            subprocess.run([CLI, "-f", "xlsx", "-t", str(threads), "-o", out, GEOTOPO], capture_output=True,
                           check=True)
            took = time.monotonic() - start
            best = took if best is None else min(best, took)
        print(f"GeoTopo ({pages} pages) to .xlsx, {threads} page worker(s): {best:.2f} s, "
              f"{pages / best:.1f} pages/s")


def main(argv):
    with tempfile.TemporaryDirectory() as work:
        score(os.path.join(work, "score"))
        ok = True
        if "--check" in argv:
            ok = check(os.path.join(work, "check"))
        if "--speed" in argv:
            speed(os.path.join(work, "speed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
