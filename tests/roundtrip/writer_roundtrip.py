#!/usr/bin/python3
"""Round trip of real Writer documents through paperlane-cli.

    /usr/bin/python3 tests/roundtrip/writer_roundtrip.py PATH/TO/paperlane-cli

Makes the Writer fixtures (tests/fixtures/make-writer-fixtures.py) in a
scratch folder, converts all of them to .txt and to .docx, and checks:

  txt   the words of the .txt against the reference words of the source PDF:
        `pdftotext -layout`, cropped to each column box of a multi-column page
        and read box by box, page by page;
  docx  the package passes tests/word/docx_check.py and python-docx opens it;
        LibreOffice converts every .docx back to PDF; the words of that PDF in
        pdftotext's reading order against the same reference; the round trip
        has no more pages than the source plus one in ten; and its words stand
        where the source has them: the share of the source's words, matched
        in order, whose box lies on the same page within a point of the
        source's vertically (the same fonts on both sides, so the same boxes
        for the same baseline).

The round trip's words come from `pdftotext -bbox-layout`: the same reading
order as plain `pdftotext`, without its joining of a word hyphenated at a line
end ("well-" + "oxygenated" would become "welloxygenated" and count as two
errors the converter did not make).

Word accuracy is 1 - (word edit distance / reference word count). Exit status
0 when every figure reaches its floor, 1 otherwise, 77 (skipped) without
LibreOffice.
"""
import difflib
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import Levenshtein
    import docx
except ImportError as missing:  # reported by main(), after the skip check
    Levenshtein = docx = None
    MISSING_MODULE = str(missing)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURE_SCRIPT = os.path.join(SOURCE, "tests", "fixtures", "make-writer-fixtures.py")
DOCX_CHECK = os.path.join(SOURCE, "tests", "word", "docx_check.py")
PYTHON = "/usr/bin/python3"
SKIPPED = 77

# Floors of word accuracy in percent: (txt, docx round trip), each what the
# converter reaches today rounded down to a whole percent. Raise them as the
# layout improves; never below 90.
FLOORS = {
    "one-column": (100, 100),
    "two-columns": (100, 100),
    "column-headings": (100, 100),
    "headings": (100, 100),
    "lists": (100, 100),
    "several-pages": (100, 100),
    "font-sizes": (100, 100),
    "table-between": (100, 100),
}
# Floors of placed words in percent (the words of the round trip within
# PLACED_TOLERANCE points of the source's vertically), what the converter
# reaches today rounded down.
PLACED_FLOORS = {
    "one-column": 99,
    "two-columns": 100,
    "column-headings": 99,
    "headings": 100,
    "lists": 100,
    "several-pages": 99,
    "font-sizes": 99,
    "table-between": 99,
}
PLACED_TOLERANCE = 1.0


def run(command, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, **kwargs)


# A compound broken at its hyphen reads "well-" "oxygenated" in the source's
# lines and "well-oxygenated" once joined: every word is cut after an inner
# hyphen, on both sides alike.
INNER_HYPHEN = re.compile(r"(?<=\w-)(?=\w)")


def split_hyphens(tokens):
    return [part for token in tokens for part in INNER_HYPHEN.split(token)]


def words(text):
    return split_hyphens(text.replace("\ufeff", " ").split())


def word_accuracy(reference, candidate):
    """1 - word edit distance / reference word count.

    Each distinct word becomes one private-use character, so the character
    edit distance of the two strings is the word edit distance."""
    codes = {}

    def encode(tokens):
        out = []
        for token in tokens:
            if token not in codes:
                index = len(codes)
                # 6400 code points in the BMP's private-use area, then plane 15.
                codes[token] = chr(0xE000 + index if index < 6400 else 0xF0000 + index - 6400)
            out.append(codes[token])
        return "".join(out)

    a, b = encode(reference), encode(candidate)
    if not reference:
        return 1.0 if not candidate else 0.0
    return 1.0 - Levenshtein.distance(a, b) / len(reference)


def clip(tokens, most=16):
    if len(tokens) <= most:
        return " ".join(tokens)
    return " ".join(tokens[:most // 2] + ["..."] + tokens[-most // 2:])


def differences(reference, candidate, limit=5):
    """The first few places where the candidate departs from the reference,
    with two words of context on each side, for the failure message."""
    spans = []
    matcher = difflib.SequenceMatcher(None, reference, candidate, autojunk=False)
    for tag, a0, a1, b0, b1 in matcher.get_opcodes():
        if tag == "equal":
            continue
        if len(spans) == limit:
            spans.append("...")
            break
        spans.append("%r -> %r" % (clip(reference[max(a0 - 2, 0):a1 + 2]),
                                   clip(candidate[max(b0 - 2, 0):b1 + 2])))
    return "; ".join(spans)


def page_count(pdf):
    info = run(["pdfinfo", pdf], check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def reference_words(pdf, boxes):
    """Reading-order words of the source: `pdftotext -layout` page by page,
    each page cut into its column boxes (points = pixels at 72 dpi)."""
    tokens = []
    for number in range(1, page_count(pdf) + 1):
        crops = boxes.get(str(number)) or [None]
        for box in crops:
            command = ["pdftotext", "-layout", "-f", str(number), "-l", str(number)]
            if box:
                x, y, w, h = box
                command += ["-x", str(x), "-y", str(y), "-W", str(w), "-H", str(h)]
            tokens += words(run(command + [pdf, "-"], check=True).stdout)
    return tokens


BBOX_WORD = re.compile(r"<word [^>]*>([^<]*)</word>")
BBOX_PLACED_WORD = re.compile(r'<word xMin="[^"]*" yMin="[^"]*" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>')


def placed_words(source, round_trip):
    """The share of the source's words that the round trip, matched word by
    word in reading order, has on the same page with a box bottom within
    PLACED_TOLERANCE points of the source's."""
    def boxes(pdf):
        out = run(["pdftotext", "-bbox", pdf, "-"], check=True).stdout
        result = []
        for number, page in enumerate(out.split("<page ")[1:]):
            result += [(html.unescape(word), number, float(bottom))
                       for bottom, word in BBOX_PLACED_WORD.findall(page)]
        return result

    a, b = boxes(source), boxes(round_trip)
    if not a:
        return 1.0
    matcher = difflib.SequenceMatcher(None, [w[0] for w in a], [w[0] for w in b], autojunk=False)
    placed = 0
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            p, q = a[block.a + k], b[block.b + k]
            if p[1] == q[1] and abs(p[2] - q[2]) <= PLACED_TOLERANCE:
                placed += 1
    return placed / len(a)


def reading_order_words(pdf):
    """The words of pdftotext's reading order, each as printed."""
    out = run(["pdftotext", "-bbox-layout", pdf, "-"], check=True).stdout
    return split_hyphens([html.unescape(word) for word in BBOX_WORD.findall(out)])


def convert(cli, fmt, pdfs, outdir):
    """One paperlane-cli call for all files; returns {input: output}."""
    result = run([cli, "-f", fmt, "-o", outdir] + pdfs)
    outputs = {}
    for line in result.stdout.splitlines():
        source, sep, target = line.partition(" -> ")
        if sep:
            outputs[source] = target
    return result.returncode, result.stderr, outputs


def round_trip_problems(pairs, back):
    """What is wrong with the PDFs LibreOffice made in back of the converted
    files of (source PDF, converted file) pairs: a PDF missing, or one whose
    pages differ in number from its source's."""
    problems = []
    for source, converted in pairs:
        name = os.path.splitext(os.path.basename(converted))[0]
        pdf = os.path.join(back, name + ".pdf")
        if not os.path.exists(pdf):
            problems.append(f"{name}: LibreOffice made no PDF")
        elif page_count(pdf) != page_count(source):
            problems.append(f"{name}: {page_count(pdf)} pages back for {page_count(source)}")
    return problems


def soffice_to_pdf(files, outdir, timeout=None):
    profile = tempfile.mkdtemp(prefix="writer-roundtrip-")
    try:
        return run(["soffice", "-env:UserInstallation=file://" + os.path.join(profile, "lo-profile"),
                    "--headless", "--convert-to", "pdf", "--outdir", outdir] + files, timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main(argv):
    if len(argv) != 2:
        print("usage: writer_roundtrip.py PAPERLANE-CLI", file=sys.stderr)
        return 2
    cli = os.path.abspath(argv[1])
    if not shutil.which("soffice"):
        print("soffice not found: LibreOffice is needed to make the fixtures; skipped")
        return SKIPPED
    if Levenshtein is None:
        print("FAIL: %s (scripts/install-deps.sh installs python3-levenshtein and python3-docx)"
              % MISSING_MODULE)
        return 1
    if not os.access(cli, os.X_OK):
        print("FAIL: %s is not an executable (build the paperlane-cli target)" % cli)
        return 1
    failures = []

    with tempfile.TemporaryDirectory(prefix="writer-roundtrip-") as tmp:
        fixtures = os.path.join(tmp, "fixtures")
        made = run([PYTHON, FIXTURE_SCRIPT, fixtures])
        if made.returncode != 0:
            print(made.stdout + made.stderr)
            print("FAIL: the fixture script failed")
            return 1
        with open(os.path.join(fixtures, "writer-fixtures.json"), encoding="utf-8") as f:
            documents = json.load(f)["documents"]
        pdfs = [os.path.join(fixtures, d["pdf"]) for d in documents]

        outputs = {}
        for fmt in ("txt", "docx"):
            status, stderr, outputs[fmt] = convert(cli, fmt, pdfs, os.path.join(tmp, fmt))
            if status != 0:
                failures.append("paperlane-cli -f %s exited with %d: %s" % (fmt, status, stderr.strip()))

        # The package checks, then one LibreOffice call for every package.
        packages = []
        for document, pdf in zip(documents, pdfs):
            name, package = document["name"], outputs["docx"].get(pdf)
            if not package or not os.path.isfile(package):
                failures.append("%s: no .docx was written" % name)
                continue
            checked = run([PYTHON, DOCX_CHECK, package])
            if checked.returncode != 0:
                # Its problems, or the last line of a traceback.
                lines = checked.stderr.strip().splitlines() or ["status %d" % checked.returncode]
                shown = lines if len(lines) <= 8 and "Traceback" not in checked.stderr else lines[-1:]
                failures.append("%s: docx_check: %s" % (name, "; ".join(shown)))
            try:
                docx.Document(package)
            except Exception as error:  # python-docx raises many kinds
                failures.append("%s: python-docx cannot open it: %s" % (name, error))
            packages.append(package)
        back = os.path.join(tmp, "back")
        if packages:
            converted = soffice_to_pdf(packages, back)
            if converted.returncode != 0:
                failures.append("soffice .docx -> .pdf exited with %d: %s"
                                % (converted.returncode, converted.stderr.strip()))

        rows = []
        for document, pdf in zip(documents, pdfs):
            name = document["name"]
            floor_txt, floor_docx = FLOORS[name]
            reference = reference_words(pdf, document.get("boxes", {}))
            pages = page_count(pdf)
            row = {"name": name, "words": len(reference), "pages": pages,
                   "txt": None, "docx": None, "back_pages": None, "placed": None}

            txt = outputs["txt"].get(pdf)
            if txt and os.path.isfile(txt):
                with open(txt, encoding="utf-8") as f:
                    txt_words = words(f.read())
                row["txt"] = word_accuracy(reference, txt_words)
                if row["txt"] * 100 < floor_txt:
                    failures.append("%s: .txt word accuracy %.2f %% is below %d %%: %s"
                                    % (name, row["txt"] * 100, floor_txt,
                                       differences(reference, txt_words)))
            else:
                failures.append("%s: no .txt was written" % name)

            package = outputs["docx"].get(pdf)
            if package:
                stem = os.path.splitext(os.path.basename(package))[0]
                round_trip = os.path.join(back, stem + ".pdf")
                if not os.path.isfile(round_trip) or os.path.getsize(round_trip) == 0:
                    failures.append("%s: LibreOffice made no PDF of the .docx" % name)
                else:
                    back_words = reading_order_words(round_trip)
                    row["docx"] = word_accuracy(reference, back_words)
                    row["back_pages"] = page_count(round_trip)
                    if row["docx"] * 100 < floor_docx:
                        failures.append("%s: .docx round-trip word accuracy %.2f %% is below %d %%: %s"
                                        % (name, row["docx"] * 100, floor_docx,
                                           differences(reference, back_words)))
                    row["placed"] = placed_words(pdf, round_trip)
                    if row["placed"] * 100 < PLACED_FLOORS[name]:
                        failures.append("%s: %.2f %% of the words stand within %.1f pt of their place, "
                                        "below %d %%" % (name, row["placed"] * 100, PLACED_TOLERANCE,
                                                         PLACED_FLOORS[name]))
                    allowed = pages + pages // 10
                    if row["back_pages"] > allowed:
                        failures.append("%s: the round trip has %d pages, the source %d (at most %d)"
                                        % (name, row["back_pages"], pages, allowed))
            rows.append(row)

    def percent(value):
        return "%7.2f" % (value * 100) if value is not None else "      -"

    print("%-14s %6s %6s %8s %8s %6s %8s" % ("document", "words", "pages", "txt %", "docx %", "pages",
                                             "placed %"))
    for row in rows:
        print("%-14s %6d %6d %8s %8s %6s %8s" % (
            row["name"], row["words"], row["pages"], percent(row["txt"]), percent(row["docx"]),
            row["back_pages"] if row["back_pages"] is not None else "-", percent(row["placed"])))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
