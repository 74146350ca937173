#!/usr/bin/python3
"""A documentation page a browser printed, and a paper with footnote marks, a
ruled table and footnotes, look on the web page as they look in the PDF.

    browser_docs.py PAPERLANE_CLI

tests/fixtures/pdf/browser-docs.pdf is a documentation site's page printed by
Chromium (made by make-browser-fixtures.sh): a bold label before an
underlined link, inline code on grey rounded boxes, a table with ruled head
and rows, horizontal rules, a listing whose highlighted line (a blue rounded
bar) runs out of the listing's box, which cuts it, and footnotes. LibreOffice
sets the paper at test time. paperlane-cli converts both to web sites, opened
in headless Chromium:

  words on top   every word of the documentation page is the topmost thing
                 where it stands (the code boxes covered their code);
  rules          every long horizontal rule of the PDF is drawn at its place
                 and length, and none where the PDF has none (a paragraph's
                 underline ran under the bold label; thin rules came out a
                 sixth short);
  paint          the bar's blue covers no more of the page than in the PDF
                 (the bar was drawn whole past the listing's box);
  lines          each word of the paper stands within 2.5 pt of its height in
                 the PDF, the page's common offset taken off (the lines after
                 each footnote mark slid 3.3 pt further down, through the
                 table's rules and onto the footnote separator).

tests/fixtures/pdf/browser-header.pdf, a manual's page whose white header box
(with a soft shadow) holds three icons, goes the same way:

  in front       the icons show as large as in the PDF and the header stays
                 white: the icons were hidden under the header's box, which
                 became a table cell's shading, and what stands in front is
                 what the page paints last.

Exit 77 (skipped) without LibreOffice, chromium, chromedriver or selenium.
"""
import io
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import site_browser as sb  # noqa: E402
from drawn_lines import ODF_OPEN, check_same_rules, make_pdf, rules  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(HERE), "fixtures", "pdf", "browser-docs.pdf")
HEADER = os.path.join(os.path.dirname(HERE), "fixtures", "pdf", "browser-header.pdf")
ICONS = ((26, 115, 232), (232, 113, 26), (46, 158, 68))  # browser-header.pdf's icons
BAR = (143, 176, 232)  # the highlighted line's #8fb0e8
LINE_TOLERANCE = 2.5  # points

WORDS_JS = """
const page = arguments[0];
const box = page.getBoundingClientRect();
const words = [];
const walker = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || getComputedStyle(parent).visibility === 'hidden') continue;
    for (const m of node.data.matchAll(/\\S+/g)) {
        const range = document.createRange();
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const r = range.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0) continue;
        const x = r.left + r.width / 2, y = r.top + r.height / 2;
        const hit = document.elementFromPoint(x, y);
        // Text boxes are transparent: only a picture or a drawing covers.
        const onTop = !!hit && hit.tagName !== 'IMG' && !hit.closest('div.shape');
        words.push([m[0], (y - box.top) / box.width, onTop]);
    }
}
return words;
"""


def paper_fodt():
    body = ("Lighthouses along the northern coast were built in the middle of the nineteenth century, when "
            "shipping lanes carried more timber and coal than any other route. ")

    def note(number):
        return (f'<text:note text:id="n{number}" text:note-class="footnote"><text:note-citation>{number}'
                f'</text:note-citation><text:note-body><text:p text:style-name="Note">A note on keeper {number}, who '
                'trimmed wicks every night.</text:p></text:note-body></text:note>')

    def paragraph(number):
        return (f'<text:p text:style-name="Body">{body * 2}The keepers{note(number)} wound the clockwork. '
                f'{body}</text:p>')

    def row(style, texts):
        return ("<table:table-row>" + "".join(
            f'<table:table-cell table:style-name="{style}"><text:p>{text}</text:p></table:table-cell>'
            for text in texts) + "</table:table-row>")

    table = ('<table:table table:name="T1" table:style-name="Tbl"><table:table-column table:number-columns-repeated="3"/>'
             + row("Head", ("Station", "Height", "Range")) + row("Mid", ("North Head", "41 m", "22 nm"))
             + row("Foot", ("Cape Wrath", "45 m", "24 nm")) + "</table:table>")
    rule = "solid #000000"
    return ODF_OPEN + f"""<office:styles><style:default-style style:family="paragraph">
<style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="11pt"/></style:default-style>
<style:style style:name="Note" style:family="paragraph"><style:text-properties fo:font-size="9pt"/></style:style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="21.59cm" fo:page-height="27.94cm"
 fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm"/>
<style:footnote-sep style:width="0.018cm" style:distance-before-sep="0.1cm" style:distance-after-sep="0.1cm"
 style:adjustment="left" style:rel-width="25%" style:color="#000000"/></style:page-layout>
<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"
 fo:margin-bottom="0.2cm"/></style:style>
<style:style style:name="Tbl" style:family="table"><style:table-properties style:width="10cm" table:align="center"/>
</style:style>
<style:style style:name="Head" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border-top="1pt {rule}" fo:border-bottom="0.5pt {rule}" fo:border-left="none" fo:border-right="none"/></style:style>
<style:style style:name="Mid" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border="none"/></style:style>
<style:style style:name="Foot" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border-bottom="1pt {rule}" fo:border-left="none" fo:border-right="none" fo:border-top="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Page"/></office:master-styles>
<office:body><office:text>{paragraph(1)}{table}{paragraph(2)}{paragraph(3)}</office:text></office:body>
</office:document>
"""


def pdf_words(pdf):
    """(word, middle height as a share of the page's width) of page 1."""
    import re

    text = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"], check=True, capture_output=True,
                          text=True).stdout
    width = float(re.search(r'<page width="([\d.]+)"', text).group(1))
    return [(m.group(3), (float(m.group(1)) + float(m.group(2))) / 2 / width)
            for m in re.finditer(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>',
                                 text)]


def colour_area(image, colour):
    import numpy as np

    pixels = np.asarray(image.convert("RGB")).astype(int)
    return int((np.abs(pixels - np.array(colour)).sum(axis=2) < 40).sum())


def open_page(driver, site):
    driver.get("file://" + os.path.join(site, "index.html"))
    page = driver.find_element("css selector", ".qv-pdf-page")
    driver.execute_script("arguments[0].scrollIntoView(true);", page)
    return page


def check_documentation_page(cli, folder, driver):
    from PIL import Image

    site = sb.convert(cli, FIXTURE, os.path.join(folder, "docs"), ["htmlNavigationBar=0"])
    page = open_page(driver, site)
    words = driver.execute_script(WORDS_JS, page)
    sb.check(len(words) > 100, f"{len(words)} words on the page")
    covered = [word for word, _, on_top in words if not on_top]
    sb.check(not covered, f"words covered by something drawn over them: {covered}")

    shot = Image.open(io.BytesIO(page.screenshot_as_png)).convert("RGB")
    source = Image.fromarray(sb.rendered_page(FIXTURE, 1, shot.size))
    # Chromium draws the page's hairlines lighter than the PDF's renderer.
    minimum, darkest = shot.width // 5, 240
    expected, drawn = rules(source, minimum, darkest), rules(shot, minimum, darkest)
    sb.check(len(expected) >= 5, f"the PDF's rules: {expected}")

    check_same_rules(expected, drawn)

    bar, bar_source = colour_area(shot, BAR), colour_area(source, BAR)
    sb.check(bar_source > 0 and bar <= bar_source * 1.15 + 20,
             f"the bar's colour covers {bar} pixels, {bar_source} in the PDF")


def check_header_icons(cli, folder, driver):
    import numpy as np
    from PIL import Image

    site = sb.convert(cli, HEADER, os.path.join(folder, "header"), ["htmlNavigationBar=0"])
    page = open_page(driver, site)
    shot = Image.open(io.BytesIO(page.screenshot_as_png)).convert("RGB")
    source = Image.fromarray(sb.rendered_page(HEADER, 1, shot.size))
    for colour in ICONS:
        shown, drawn = colour_area(shot, colour), colour_area(source, colour)
        sb.check(drawn > 0 and shown >= drawn * 0.6, f"the icon {colour} covers {shown} pixels, {drawn} in the PDF")
    # Between the title and the icons, inside the header box.
    w, h = shot.size
    band = (int(w * 0.4), int(h * 0.05), int(w * 0.7), int(h * 0.085))
    header, header_source = (float(np.asarray(i.crop(band).convert("L")).mean()) for i in (shot, source))
    sb.check(header >= header_source - 10, f"the header's grey is {header:.0f}, {header_source:.0f} in the PDF")


def check_paper_lines(cli, folder, driver):
    pdf = make_pdf(folder, paper_fodt())
    site = sb.convert(cli, pdf, os.path.join(folder, "paper"), ["htmlNavigationBar=0"])
    page = open_page(driver, site)
    shown = driver.execute_script(WORDS_JS, page)
    width = 612.0  # points: a Letter page
    # The PDF's words in reading order, each matched with the next of the web
    # page's words of the same text not far on; their heights are compared
    # after the page's common offset (the faces' own ascents) is taken off.
    offsets, at = [], 0
    for word, middle in pdf_words(pdf):
        for k in range(at, min(at + 6, len(shown))):
            if shown[k][0] == word:
                at = k + 1
                offsets.append((word, (shown[k][1] - middle) * width))
                break
    sb.check(len(offsets) > 150, f"{len(offsets)} words of the paper found on the web page")
    common = sorted(offset for _, offset in offsets)[len(offsets) // 2]
    off = [f"{word} {offset - common:+.1f} pt" for word, offset in offsets if abs(offset - common) > LINE_TOLERANCE]
    sb.check(not off, f"{len(off)} of {len(offsets)} words off their line: {off[:12]}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if sb.browser_and_office_missing():
        return sb.SKIP
    cli = sys.argv[1]
    with sb.scratch_and_browser("paperlane-docs-") as (folder, browser):
        driver = browser()
        check_documentation_page(cli, folder, driver)
        check_header_icons(cli, folder, driver)
        check_paper_lines(cli, folder, driver)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
