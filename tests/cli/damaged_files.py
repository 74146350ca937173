#!/usr/bin/python3
"""Damaged copies of real PDFs through paperlane-cli.

    /usr/bin/python3 tests/cli/damaged_files.py PATH/TO/paperlane-cli

The sources: a page of twenty lines and a page of two radio-button groups
set by pdfLaTeX with object streams (a cross-reference stream;
tests/fixtures/pdf/tex-object-streams.pdf, made by
make-damaged-files-fixtures.sh), the same pages rewritten by cairo
(pdftocairo, at test time; a cross-reference table), LibreOffice's form
(tests/fixtures/pdf/libreoffice-form.pdf) put in object streams by qpdf, and
ghostscript's inline JPEG page (tests/fixtures/pdf/gs-inline-jpeg-comment.pdf)
with a comment that holds operators. Each is damaged as files are met damaged
(the damage itself by tests/support/pdf_damage.py) and every copy converted to
.txt: the text a peer reader keeps must be kept, text that is lost must be
said lost on stderr with its page, and no byte of an image's data may show as
text.

Exit status 0 when every case holds, 1 otherwise, 77 (skipped) without
pdftocairo or qpdf.
"""
import html
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import pdf_damage  # noqa: E402

FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "pdf")
SKIPPED = 77

WORDS = ["four five six seven", "eight nine ten eleven", "twelve thirteen fourteen", "fifteen sixteen seventeen"]
LINES = [f"Compressed line {i}: {WORDS[i % 4]}." for i in range(20)]


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, errors="replace", timeout=300)


def make_sources(folder):
    """The undamaged sources, by name."""
    tex_pdf = os.path.join(FIXTURES, "tex-object-streams.pdf")
    cairo_pdf = os.path.join(folder, "cairo.pdf")
    run(["pdftocairo", "-pdf", tex_pdf, cairo_pdf])
    form_pdf = os.path.join(folder, "form.pdf")
    run(["qpdf", "--object-streams=generate", os.path.join(FIXTURES, "libreoffice-form.pdf"), form_pdf])
    # The inline JPEG's comment made to hold EI and operators, with more
    # after them, in qpdf's QDF form so that fix-qdf mends the content's
    # length.
    qdf = os.path.join(folder, "inline.qdf")
    run(["qpdf", "--qdf", "--object-streams=disable", os.path.join(FIXTURES, "gs-inline-jpeg-comment.pdf"), qdf])
    data = open(qdf, "rb").read()
    comment = b" EI ends inline image data"
    at = data.index(comment) - 4
    assert data[at:at + 2] == b"\xff\xfe"
    evil = b" EI Q BT /R7 12 Tf 20 100 Td (EVIL)Tj ET q" + b" and the rest of the comment" * 3
    data = data[:at] + b"\xff\xfe" + (len(evil) + 2).to_bytes(2, "big") + evil + data[at + 4 + len(comment):]
    open(qdf, "wb").write(data)
    inline_pdf = os.path.join(folder, "inline.pdf")
    with open(inline_pdf, "wb") as out:
        subprocess.run(["fix-qdf", qdf], stdout=out, check=True)
    return {"tex": tex_pdf, "cairo": cairo_pdf, "form": form_pdf, "inline": inline_pdf}


def largest_content(data):
    """The number of the largest content stream (the page of twenty
    lines)."""
    return max(pdf_damage.content_streams(data), key=lambda s: s[3] - s[2])[0]


def renumber_contents(data, rng):
    """The largest content stream's header given a number no object has
    (so no copy of it is anywhere), the cross-reference unchanged."""
    number = largest_content(data)
    start = next(s[1] for s in pdf_damage.content_streams(data) if s[0] == number)
    used = {n for n, _, _ in pdf_damage.objects(data)}
    digits = len(str(number))
    other = next(n for n in range(10 ** (digits - 1), 10 ** digits) if n not in used)
    return data[:start] + str(other).encode() + data[start + digits:]


def font_not_a_dictionary(data, rng):
    """The first simple font's object made a number: the page's font entry
    then refers to no font dictionary."""
    for number, start, end in pdf_damage.objects(data):
        body = data[start:end]
        at = body.find(b"<< /Type /Font\n")
        if at < 0 or b"/Encoding /WinAnsiEncoding" not in body:
            continue
        stop = body.rfind(b"endobj")
        return data[:start + at] + b"0" + b" " * (stop - at - 1) + data[start + stop:]
    return None


def cut_inline_jpeg(data, rng):
    """The inline JPEG cut inside its comment, after the operators in it
    (the rest of its data taken out up to the EI after it): the comment's
    length then runs past EI and the content after it."""
    at = data.find(b"(EVIL)Tj ET q")
    end = data.find(b"EI", at)
    if at < 0 or end < 0:
        return None
    at += len(b"(EVIL)Tj ET q and the")
    return data[:at] + b" " + data[end:]


# name, source, damage (a pdf_damage name or a function of bytes and a
# random.Random), seed,
# words that must be in the text, words that must not, messages that must
# be on stderr (regular expressions).
CASES = [
    ("objects-swapped", "tex", lambda d, r: pdf_damage.swap_objects(d, r, first=largest_content(d)), 0,
     LINES + ["radio button group A"], [], []),
    ("content-stream-lost", "tex", renumber_contents, 0, ["radio button group B"], ["Compressed line 0"],
     [r"page 1: The page's content stream is damaged"]),
    ("font-not-a-dictionary", "cairo", font_not_a_dictionary, 0, [LINES[0], "radio button group B"], [],
     [r"page 1: A font of the page \(\S+\) is damaged"]),
    ("startxref-removed", "tex", "remove-trailer", 0, LINES + ["radio button group A", "group B"], [], []),
    ("form-startxref-removed", "form", "remove-trailer", 0, ["Example for a Form", "First Name"], [], []),
    ("form-cut-short", "form", lambda d, r: pdf_damage.truncate(d, r, 0.9), 0,
     ["First Name", "Nationality", "Agree to privacy policy"], [],
     [r"The PDF file is damaged: it was converted from a repaired copy"]),
    ("flate-cut", "tex", lambda d, r: pdf_damage.cut_flate(d, r, keep=0.6, largest=True), 0, [LINES[0]],
     [LINES[19]], [r"page 1: Part of the page's content could not be decoded"]),
    ("cairo-flate-cut", "cairo", lambda d, r: pdf_damage.cut_flate(d, r, keep=0.8, largest=True), 0, [LINES[0]],
     [LINES[19]], [r"page 1: Part of the page's content could not be decoded"]),
    ("inline-jpeg-cut", "inline", cut_inline_jpeg, 0, ["Text above the picture"],
     ["EVIL", "Text below the picture"], [r"page 1: An inline image is damaged"]),
]


def words(text):
    return " ".join(text.split())


def convert(cli, pdf, out, fmt="txt"):
    """Exit status, the output's words (tags left out) and stderr."""
    result = run([cli, "-f", fmt, "-t", "1", "-o", out, pdf])
    stem = os.path.join(out, os.path.splitext(os.path.basename(pdf))[0])
    text = ""
    try:
        if fmt == "txt":
            with open(stem + ".txt", encoding="utf-8", errors="replace") as f:
                text = f.read()
        elif fmt == "docx":
            with zipfile.ZipFile(stem + ".docx") as package:
                text = package.read("word/document.xml").decode("utf-8", "replace")
        elif fmt == "html":
            for name in sorted(os.listdir(stem + ".html")):
                if name.endswith(".html"):
                    with open(os.path.join(stem + ".html", name), encoding="utf-8", errors="replace") as f:
                        text += f.read()
    except (OSError, zipfile.BadZipFile, KeyError):
        pass
    text = html.unescape(re.sub(r"<[^>]*>", " ", text)) if fmt != "txt" else text
    return result.returncode, words(text), result.stderr


def main():
    cli = sys.argv[1]
    for tool in ("pdftocairo", "qpdf", "fix-qdf"):
        if not shutil.which(tool):
            print(f"{tool} is not installed")
            return SKIPPED
    faults = []
    with tempfile.TemporaryDirectory(prefix="paperlane-damaged-") as folder:
        sources = make_sources(folder)
        for name, source, damage, seed, kept, lost, messages in CASES:
            data = open(sources[source], "rb").read()
            if callable(damage):
                copy = damage(data, random.Random(seed))
            else:
                copy = pdf_damage.damaged(data, damage, seed)
            if copy is None:
                faults.append(f"{name}: the damage found nothing to damage in {source}")
                continue
            pdf = os.path.join(folder, name + ".pdf")
            with open(pdf, "wb") as f:
                f.write(copy)
            status, text, err = convert(cli, pdf, os.path.join(folder, "out-" + name))
            print(f"{name}: exit {status}")
            if status != 0:
                faults.append(f"{name}: exit {status}\n{err}")
                continue
            # The objects found again reach the Word document and the web
            # site as well.
            if name == "objects-swapped":
                for fmt in ("docx", "html"):
                    other = convert(cli, pdf, os.path.join(folder, f"out-{name}-{fmt}"), fmt)[1]
                    if LINES[0] not in other or LINES[19] not in other:
                        faults.append(f"{name}: lines lost in .{fmt}\n{other[:600]}")
            for phrase in kept:
                if phrase not in text:
                    faults.append(f"{name}: '{phrase}' lost\n{text[:600]}\n{err}")
            for phrase in lost:
                if phrase in text:
                    faults.append(f"{name}: '{phrase}' in the text\n{text[:600]}")
            for message in messages:
                if not re.search(message, err):
                    faults.append(f"{name}: no message /{message}/ on stderr:\n{err}")
    for fault in faults:
        print("FAULT", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
