#!/usr/bin/python3
"""How text flows in Word, text and HTML outputs of real Writer documents.

    /usr/bin/python3 tests/roundtrip/flow_roundtrip.py PATH/TO/paperlane-cli

Makes the flow fixtures (tests/fixtures/make-flow-fixtures.py), converts them
to .txt, .docx and .html with paperlane-cli, converts every .docx back to PDF
with one LibreOffice call, and checks per document:

  listing     every line of the fixed-pitch listing stays a line of its own in
              .txt and .docx (a printed matrix keeps its rows, a short line of
              code does not take the running text after it);
  contents    each entry is a paragraph of its own whose number stands after
              a tab with a dot leader to a right tab stop; the round trip has
              the source's pages;
  hyphenated  no word is left broken by a line-end hyphen in .txt or .docx
              (.docx holds soft hyphens, HTML &shy;), not even where the
              line ends an item's first line or a paragraph's first line
              below one of a single line or the next line holds a dash or
              an ellipsis, compounds keep their hyphen, and
              no tab stands between words of running text;
  full-pages  the round trip has the source's pages;
  scripts     the table cells keep their stacked sub- and superscripts and
              their exponents;
  logos       a justified paragraph whose lines hold a lowered letter (a TEX
              logo) is one line of .txt and one paragraph of .docx; the
              round trip has the source's pages;
  figures     each picture of a report stays above its caption, both within
              a few points of where the source has them, on the source's
              pages.

Exit status 0 when every check holds, 1 otherwise, 77 (skipped) without
LibreOffice.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from writer_roundtrip import convert, page_count, run, soffice_to_pdf  # noqa: E402

# The logo paragraphs as the fixture script writes them ("{TEX}" for a logo);
# no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixtures"))
LOGO_PARAGRAPHS = __import__("make-flow-fixtures").LOGOS

SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURE_SCRIPT = os.path.join(SOURCE, "tests", "fixtures", "make-flow-fixtures.py")
PYTHON = "/usr/bin/python3"
SKIPPED = 77
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"

LISTING_LINES = ["> x <- array(1:20, dim=c(4,5))", "> x", "[,1] [,2] [,3] [,4] [,5]",
                 "[1,] 1 5 9 13 17", "[2,] 2 6 10 14 18", "[3,] 3 7 11 15 19",
                 "[4,] 4 8 12 16 20", "> z <- 0:9"]
# Words the hyphenated fixture breaks at line ends (soft hyphens in the source).
BROKEN_WORDS = ["considerably", "contaminated", "measurements", "temperature", "irregular",
                "distribution", "investigators", "procedure", "calibration", "recommended",
                "arrangement", "apparatus", "experimental", "laboratory", "listing"]


def squeeze(text):
    return " ".join(text.split())


def docx_paragraphs(package):
    """Each paragraph of the document body (table cells included) as
    (text, paragraph element): tabs as \\t, soft hyphens as U+00AD."""
    with zipfile.ZipFile(package) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    result = []
    for para in root.iter(W + "p"):
        parts = []
        # Runs only: a paragraph's tab stops are w:tab elements too.
        for r in para.iter(W + "r"):
            for node in r.iter():
                if node.tag == W + "t":
                    parts.append(node.text or "")
                elif node.tag == W + "tab":
                    parts.append("\t")
                elif node.tag == W + "softHyphen":
                    parts.append("\u00ad")
        result.append(("".join(parts), para))
    return result


def check_listing(txt, paragraphs):
    failures = []
    txt_lines = [squeeze(line) for line in txt.splitlines()]
    docx_texts = [squeeze(text) for text, _ in paragraphs]
    for line in LISTING_LINES:
        if line not in txt_lines:
            failures.append("listing: .txt has no line %r" % line)
        if line not in docx_texts:
            failures.append("listing: .docx has no paragraph %r" % line)
    return failures


def check_contents(paragraphs):
    failures = []
    entries = 0
    for text, para in paragraphs:
        if not re.search(r"\t\d+$", text):
            continue
        entries += 1
        stops = para.findall(W + "pPr/" + W + "tabs/" + W + "tab")
        if not any(s.get(W + "val") == "right" and s.get(W + "leader") == "dot" for s in stops):
            failures.append("contents: %r has no right tab stop with a dot leader" % text)
        if "...." in text:
            failures.append("contents: %r still writes its leader as dots" % text)
    if entries < 14 * 6:
        failures.append("contents: %d entries end in a tab and a page number, expected %d"
                        % (entries, 14 * 6))
    return failures


def check_hyphenated(txt, paragraphs, site):
    failures = []
    broken = re.findall(r"\b[a-z]+-\s+[a-z]+\b", txt)
    broken = [b for b in broken if not re.match(r"(one|well)-", b)]
    if broken:
        failures.append("hyphenated: .txt keeps line-end hyphens: %s" % ", ".join(broken[:5]))
    plain_txt = txt.split()
    body = " ".join(text for text, _ in paragraphs)
    docx_words = body.replace("\u00ad", "").split()
    for word in BROKEN_WORDS:
        if not any(w.strip(".,") == word for w in plain_txt):
            failures.append("hyphenated: .txt never has %r whole" % word)
        if not any(w.strip(".,") == word for w in docx_words):
            failures.append("hyphenated: .docx never has %r whole" % word)
    if "\u00ad" not in body:
        failures.append("hyphenated: .docx holds no soft hyphen")
    # A word broken at a line's end never ends a paragraph, whatever dashes
    # or dots the next line holds.
    texts = [text.strip() for text, _ in paragraphs if text.strip()]
    for text, after in zip(texts, texts[1:]):
        if re.search(r"[a-z][-\u00ad]$", text) and re.match(r"[a-z]", after):
            failures.append("hyphenated: a broken word is split over two paragraphs: %r / %r"
                            % (text[-30:], after[:30]))
    for compound in ("well-oxygenated", "well-known"):
        if compound not in txt.replace("\n", " ").replace("- ", "-") and compound not in body:
            failures.append("hyphenated: %r lost its hyphen" % compound)
    if "\t" in body or "\t" in txt:
        failures.append("hyphenated: a tab stands between words of running text")
    if "&shy;" not in site and "\u00ad" not in site:
        failures.append("hyphenated: the web page holds no soft hyphen")
    return failures


def check_scripts(paragraphs):
    cells = {}
    for text, para in paragraphs:
        aligns = []
        for r in para.iter(W + "r"):
            t = "".join(n.text or "" for n in r.iter(W + "t"))
            v = r.find(W + "rPr/" + W + "vertAlign")
            aligns.append((t, v.get(W + "val") if v is not None else "baseline"))
        cells[squeeze(text)] = aligns
    failures = []
    for text, expected in (("\u03a812", [("1", "subscript"), ("2", "superscript")]),
                           ("x2 + y2", [("2", "superscript")])):
        runs = cells.get(text)
        if runs is None:
            failures.append("scripts: no cell reads %r" % text)
            continue
        for piece in expected:
            if piece not in runs:
                failures.append("scripts: cell %r has no %s %r (runs %r)" % (text, piece[1], piece[0], runs))
    return failures


def check_logos(txt, paragraphs):
    failures = []
    lines = [squeeze(line) for line in txt.splitlines()]
    texts = [squeeze(text) for text, _ in paragraphs]
    for source in LOGO_PARAGRAPHS:
        whole = squeeze(source.replace("{TEX}", "TEX"))
        if whole not in lines:
            failures.append("logos: the paragraph starting %r is not one line of the text file" % whole[:40])
        if whole not in texts:
            failures.append("logos: the paragraph starting %r is not one paragraph of the .docx" % whole[:40])
    return failures


def figure_boxes(pdf, workdir):
    """Pictures and "Figure N:" captions of a PDF by page, as pdftohtml lays
    them out in points: ([(page, top, left, bottom, right)], {N: (page, top, left)})."""
    os.makedirs(workdir, exist_ok=True)
    subprocess.run(["pdftohtml", "-xml", "-q", "-zoom", "1", pdf, os.path.join(workdir, "out")],
                   capture_output=True, check=False)
    pictures, captions = [], {}
    xml_path = os.path.join(workdir, "out.xml")
    if not os.path.isfile(xml_path):
        return pictures, captions
    root = ET.parse(xml_path).getroot()
    for page in root.iter("page"):
        number = int(page.get("number"))
        for node in page:
            top, left = float(node.get("top", 0)), float(node.get("left", 0))
            if node.tag == "image":
                pictures.append((number, top, left, top + float(node.get("height")), left + float(node.get("width"))))
            elif node.tag == "text":
                found = re.match(r"Figure (\d+):", "".join(node.itertext()))
                if found:
                    captions[int(found.group(1))] = (number, top, left)
    return pictures, captions


def picture_above(pictures, caption):
    """The picture nearest above a caption on its page."""
    page, top, _ = caption
    above = [p for p in pictures if p[0] == page and p[3] <= top + 4]
    return max(above, key=lambda p: p[3]) if above else None


def check_figures(pdf, round_trip, workdir):
    """Each picture stays above its caption, both within a few points of
    where the source has them."""
    failures = []
    source_pictures, source_captions = figure_boxes(pdf, os.path.join(workdir, "source"))
    back_pictures, back_captions = figure_boxes(round_trip, os.path.join(workdir, "back"))
    if len(source_captions) != 4:
        return ["figures: the source has %d captions, expected 4" % len(source_captions)]
    for number, caption in sorted(source_captions.items()):
        picture = picture_above(source_pictures, caption)
        back_caption = back_captions.get(number)
        if not picture or not back_caption:
            failures.append("figures: figure %d or its caption is missing" % number)
            continue
        same_page = [p for p in back_pictures if p[0] == picture[0]]
        if not same_page:
            failures.append("figures: figure %d's picture is not on page %d" % (number, picture[0]))
            continue
        back = min(same_page, key=lambda p: abs(p[1] - picture[1]) + abs(p[2] - picture[2]))
        if back_caption[0] != caption[0] or abs(back_caption[1] - caption[1]) > 6 or abs(back[1] - picture[1]) > 3:
            failures.append("figures: figure %d moved: picture top %.1f -> %.1f, caption top %.1f -> %.1f (page %d -> %d)"
                            % (number, picture[1], back[1], caption[1], back_caption[1], caption[0], back_caption[0]))
        if back[3] - back_caption[1] > picture[3] - caption[1] + 3:
            failures.append("figures: figure %d's picture reaches %.1f points over its caption"
                            % (number, back[3] - back_caption[1]))
    return failures


def main(argv):
    if len(argv) != 2:
        print("usage: flow_roundtrip.py PAPERLANE-CLI", file=sys.stderr)
        return 2
    cli = os.path.abspath(argv[1])
    if not shutil.which("soffice"):
        print("soffice not found: LibreOffice is needed to make the fixtures; skipped")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory(prefix="flow-roundtrip-") as tmp:
        fixtures = os.path.join(tmp, "fixtures")
        made = run([PYTHON, FIXTURE_SCRIPT, fixtures])
        if made.returncode != 0:
            print(made.stdout + made.stderr)
            print("FAIL: the fixture script failed")
            return 1
        pdfs = made.stdout.split()
        name_of = {pdf: os.path.splitext(os.path.basename(pdf))[0] for pdf in pdfs}

        outputs = {}
        for fmt in ("txt", "docx", "html"):
            status, stderr, outputs[fmt] = convert(cli, fmt, pdfs, os.path.join(tmp, fmt))
            if status != 0:
                failures.append("paperlane-cli -f %s exited with %d: %s" % (fmt, status, stderr.strip()))
        packages = [outputs["docx"][pdf] for pdf in pdfs if pdf in outputs["docx"]]
        back = os.path.join(tmp, "back")
        soffice_to_pdf(packages, back)

        for pdf in pdfs:
            name = name_of[pdf]
            txt_path, package = outputs["txt"].get(pdf), outputs["docx"].get(pdf)
            if not txt_path or not package:
                failures.append("%s: an output is missing" % name)
                continue
            with open(txt_path, encoding="utf-8") as f:
                txt = f.read()
            paragraphs = docx_paragraphs(package)
            round_trip = os.path.join(back, os.path.splitext(os.path.basename(package))[0] + ".pdf")
            if not os.path.isfile(round_trip):
                failures.append("%s: LibreOffice made no PDF of the .docx" % name)
            elif name in ("contents", "figures", "full-pages", "hyphenated", "listing", "logos"):
                source_pages, back_pages = page_count(pdf), page_count(round_trip)
                if back_pages != source_pages:
                    failures.append("%s: the round trip has %d pages, the source %d"
                                    % (name, back_pages, source_pages))
            if name == "listing":
                failures += check_listing(txt, paragraphs)
            elif name == "contents":
                failures += check_contents(paragraphs)
            elif name == "hyphenated":
                site = ""
                # A web site is a folder of pages.
                for page in glob.glob(os.path.join(outputs["html"].get(pdf, tmp), "*.html")):
                    with open(page, encoding="utf-8", errors="replace") as f:
                        site += f.read()
                failures += check_hyphenated(txt, paragraphs, site)
            elif name == "scripts":
                failures += check_scripts(paragraphs)
            elif name == "logos":
                failures += check_logos(txt, paragraphs)
            elif name == "figures" and os.path.isfile(round_trip):
                failures += check_figures(pdf, round_trip, os.path.join(tmp, "figures"))

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("every flow check holds on %d documents" % len(pdfs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
