#!/usr/bin/python3
"""Whole long documents keep their pages in a Word round trip.

    /usr/bin/python3 bench/long-documents.py [PDF...]

Converts each PDF to .docx with paperlane-cli, has LibreOffice convert every
.docx back to PDF in one call, and prints each document's pages before and
after, and for a document whose page count changed, the first page of the source
whose last words the result has on a later page (where the flow ran over). A cut-down document keeps its pages far more often than a
whole one: a page that grows by a line pushes every later page, and one
page in a few hundred that spills is enough to add a page at the end.

Without arguments it takes the manuals of Debian's documentation packages
that are installed: r-doc-pdf (/usr/share/R/doc/manual: R-admin, R-exts,
R-intro, R-ints, R-lang), gnuplot-doc (gnuplot.pdf), asymptote-doc
(asymptote.pdf, a plot's axis labels in a narrow column) and
auto-multiple-choice-doc-pdf (the LaTeX package's manual), each over 60 pages.

Environment: BUILD_DIR (default build), THREADS page workers of
paperlane-cli (default 4), KEEP a folder to keep the .docx and PDFs in
(default: a temporary one). Exit status 0 when every document kept its
pages, 1 otherwise, 2 when nothing could be run.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DOCUMENTS = [
    "/usr/share/R/doc/manual/R-admin.pdf",
    "/usr/share/R/doc/manual/R-exts.pdf",
    "/usr/share/R/doc/manual/R-intro.pdf",
    "/usr/share/R/doc/manual/R-ints.pdf",
    "/usr/share/R/doc/manual/R-lang.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/asymptote/asymptote.pdf",
    "/usr/share/doc/auto-multiple-choice/latex/automultiplechoice.pdf",
]
CLI_TIMEOUT = 1800     # seconds for one document to .docx
LO_TIMEOUT = 3600      # seconds for LibreOffice to convert them all back
WINDOW = 5             # words in a row that find a passage again


def page_count(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    found = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(found.group(1)) if found else 0


def page_words(pdf):
    """Each page's words, lower-cased letters and digits only."""
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True,
                          errors="replace").stdout
    pages = []
    for page in text.split("\f"):
        words = ["".join(c for c in w.lower() if c.isalnum()) for w in page.split()]
        pages.append([w for w in words if len(w) > 2])
    return pages


def first_moved_page(source, result):
    """The first page of the source whose last passage (words that occur
    once in each document) the result has on a later page: the page that
    ran over. 0 when none is found."""
    a, b = page_words(source), page_words(result)

    def places(pages):
        found = {}
        for j, words in enumerate(pages):
            for k in range(len(words) - WINDOW + 1):
                key = tuple(words[k:k + WINDOW])
                found[key] = None if key in found else j
        return found

    once_a, once_b = places(a), places(b)
    for i, words in enumerate(a):
        for k in range(len(words) - WINDOW, -1, -1):
            key = tuple(words[k:k + WINDOW])
            if once_a.get(key) is None or once_b.get(key) is None:
                continue
            if once_b[key] > i:
                return i + 1
            break
    return 0


def main(argv):
    documents = [os.path.abspath(p) for p in argv[1:]] or [p for p in DEFAULT_DOCUMENTS if os.path.exists(p)]
    if not documents:
        print("no documents: install r-doc-pdf, gnuplot-doc, asymptote-doc or auto-multiple-choice-doc-pdf,"
              " or name PDFs", file=sys.stderr)
        return 2
    cli = os.path.join(SOURCE, os.environ.get("BUILD_DIR", "build"), "bin", "paperlane-cli")
    if not os.access(cli, os.X_OK) or not shutil.which("soffice"):
        print("needs %s and soffice" % cli, file=sys.stderr)
        return 2
    threads = os.environ.get("THREADS", "4")
    keep = os.environ.get("KEEP")
    work = os.path.abspath(keep) if keep else tempfile.mkdtemp(prefix="long-documents-")
    out, back = os.path.join(work, "out"), os.path.join(work, "back")
    os.makedirs(out, exist_ok=True)
    os.makedirs(back, exist_ok=True)
    try:
        made, failed = [], {}
        for pdf in documents:
            name = os.path.splitext(os.path.basename(pdf))[0]
            try:
                run = subprocess.run([cli, "--format", "docx", "--threads", threads, "--output-dir", out, pdf],
                                     capture_output=True, text=True, timeout=CLI_TIMEOUT)
                ok = run.returncode == 0 and os.path.exists(os.path.join(out, name + ".docx"))
                if not ok:
                    failed[name] = "paperlane-cli failed: " + (run.stderr.strip().splitlines() or ["?"])[-1]
            except subprocess.TimeoutExpired:
                ok, failed[name] = False, "paperlane-cli took over %d s" % CLI_TIMEOUT
            if ok:
                made.append(os.path.join(out, name + ".docx"))
        if made:
            profile = tempfile.mkdtemp(prefix="long-documents-lo-")
            try:
                subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                                "--convert-to", "pdf", "--outdir", back] + made,
                               capture_output=True, timeout=LO_TIMEOUT)
            finally:
                shutil.rmtree(profile, ignore_errors=True)
        kept = True
        print("%-28s %7s %7s  %s" % ("document", "pages", "result", "first page that moved"))
        for pdf in documents:
            name = os.path.splitext(os.path.basename(pdf))[0]
            result = os.path.join(back, name + ".pdf")
            before = page_count(pdf)
            if name in failed or not os.path.exists(result):
                kept = False
                print("%-28s %7d %7s  %s" % (name, before, "-", failed.get(name, "LibreOffice made no PDF")))
                continue
            after = page_count(result)
            note = "" if after == before else str(first_moved_page(pdf, result))
            kept = kept and after == before
            print("%-28s %7d %7d  %s" % (name, before, after, note))
        return 0 if kept else 1
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
