#!/usr/bin/python3
"""Drawn lines and side-by-side names of a two-column paper keep their place on
the web page.

    drawn_lines.py PAPERLANE_CLI

LibreOffice sets a paper: a title, three authors side by side (a section of
three columns) and two columns of body text holding a table ruled only across
(a rule above and below its head, one at its foot). The site paperlane-cli
makes of it is opened in headless Chromium: the authors' names stand on one
line, and every long horizontal rule of the PDF page is drawn at the same
height on the web page, in the same column, and no rule is drawn where the
PDF has none. Exit 77 (skipped) without LibreOffice, chromium, chromedriver or
selenium.
"""
import io
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import site_browser as sb  # noqa: E402

# The opening of a flat OpenDocument text with the namespaces its pages use.
ODF_OPEN = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
"""
BODY = ("Lighthouses along the northern coast were built in the middle of the nineteenth century, when "
        "shipping lanes carried more timber and coal than any other route. Their keepers trimmed wicks, "
        "polished brass and wound the clockwork that turned the lens. ")


def cell(style, text):
    return (f'<table:table-cell table:style-name="{style}"><text:p text:style-name="Cell">{text}</text:p>'
            '</table:table-cell>')


def paper_fodt():
    rows = [("Head", ("Station", "Height", "Range")), ("Mid", ("North Head", "41 m", "22 nm")),
            ("Mid", ("Grey Point", "28 m", "17 nm")), ("Mid", ("Seal Rock", "33 m", "19 nm")),
            ("Foot", ("Cape Wrath", "45 m", "24 nm"))]
    table = ('<table:table table:name="T1" table:style-name="Tbl">'
             '<table:table-column table:number-columns-repeated="3"/>'
             + "".join("<table:table-row>" + "".join(cell(style, text) for text in texts) + "</table:table-row>"
                       for style, texts in rows)
             + "</table:table>")
    body = f'<text:p text:style-name="Body">{BODY * 3}</text:p>'
    authors = "".join(f'<text:p text:style-name="Name">{name}</text:p><text:p text:style-name="Aff">{place}</text:p>'
                      for name, place in (("Alice Smith", "Northern University"), ("Bob Jones", "Coast Institute"),
                                          ("Carol White", "Harbour College")))
    border = "solid #000000"
    return ODF_OPEN + f"""<office:styles><style:default-style style:family="paragraph">
<style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="10pt"/></style:default-style></office:styles>
<office:automatic-styles>
<style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="21.59cm" fo:page-height="27.94cm"
 fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="1.8cm" fo:margin-right="1.8cm"/></style:page-layout>
<style:style style:name="Title" style:family="paragraph"><style:paragraph-properties fo:text-align="center"
 fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"
 fo:margin-bottom="0.15cm"/></style:style>
<style:style style:name="Cell" style:family="paragraph"><style:text-properties fo:font-size="9pt"/></style:style>
<style:style style:name="Name" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/>
<style:text-properties fo:font-size="11pt"/></style:style>
<style:style style:name="Aff" style:family="paragraph"><style:paragraph-properties fo:text-align="center"
 fo:margin-bottom="0.4cm"/><style:text-properties fo:font-size="9pt" fo:font-style="italic"/></style:style>
<style:style style:name="Sect3" style:family="section"><style:section-properties>
<style:columns fo:column-count="3" fo:column-gap="0.3cm"/></style:section-properties></style:style>
<style:style style:name="Sect" style:family="section"><style:section-properties>
<style:columns fo:column-count="2" fo:column-gap="0.6cm"/></style:section-properties></style:style>
<style:style style:name="Tbl" style:family="table"><style:table-properties style:width="8.5cm" table:align="center"/>
</style:style>
<style:style style:name="Head" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border-top="1pt {border}" fo:border-bottom="0.5pt {border}" fo:border-left="none" fo:border-right="none"/>
</style:style>
<style:style style:name="Mid" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border="none"/></style:style>
<style:style style:name="Foot" style:family="table-cell"><style:table-cell-properties fo:padding="0.05cm"
 fo:border-bottom="1pt {border}" fo:border-left="none" fo:border-right="none" fo:border-top="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Page"/></office:master-styles>
<office:body><office:text>
<text:p text:style-name="Title">Keeping the Northern Lights</text:p>
<text:section text:name="A" text:style-name="Sect3">{authors}</text:section>
<text:section text:name="S" text:style-name="Sect">{body}{body}{table}{body}{body}</text:section>
</office:text></office:body></office:document>
"""


def make_pdf(folder, fodt_text=None):
    """The PDF LibreOffice sets of fodt_text (the paper by default)."""
    fodt = os.path.join(folder, "paper.fodt")
    with open(fodt, "w", encoding="utf-8") as out:
        out.write(fodt_text or paper_fodt())
    subprocess.run(["timeout", "180", "soffice", f"-env:UserInstallation=file://{folder}/profile", "--headless",
                    "--convert-to", "pdf", "--outdir", folder, fodt], check=True, capture_output=True)
    return os.path.join(folder, "paper.pdf")


def rules(image, min_length, darkest=200):
    """Long horizontal runs of pixels darker than `darkest`: (row, first
    column, last column), rows of one rule (a rule a few pixels thick)
    reported once."""
    import numpy as np

    # Chromium draws a rule thinner than a pixel in gray.
    dark = np.asarray(image.convert("L")) < darkest
    found = []
    for y in range(dark.shape[0]):
        row = dark[y]
        x = 0
        while x < len(row):
            if not row[x]:
                x += 1
                continue
            start = x
            while x < len(row) and row[x]:
                x += 1
            if x - start >= min_length and not any(abs(y - fy) <= 2 and abs(start - fx) <= 4 for fy, fx, _ in found):
                found.append((y, start, x - 1))
    return found


def check_same_rules(expected, drawn):
    """Every rule of the PDF drawn on the web page at its place (3 px up or
    down, 6 px at either end), and no rule elsewhere."""

    def near(a, b):
        return abs(a[0] - b[0]) <= 3 and abs(a[1] - b[1]) <= 6 and abs(a[2] - b[2]) <= 6

    missing = [r for r in expected if not any(near(r, d) for d in drawn)]
    extra = [d for d in drawn if not any(near(r, d) for r in expected)]
    sb.check(not missing and not extra, f"rules of the PDF {expected}, of the web page {drawn}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if sb.browser_and_office_missing():
        return sb.SKIP
    from PIL import Image

    cli = sys.argv[1]
    with sb.scratch_and_browser("paperlane-lines-") as (folder, browser):
        pdf = make_pdf(folder)
        site = sb.convert(cli, pdf, os.path.join(folder, "out"), ["htmlNavigationBar=0"])
        driver = browser()
        driver.get("file://" + os.path.join(site, "index.html"))
        page = driver.find_element("css selector", ".qv-pdf-page")
        driver.execute_script("arguments[0].scrollIntoView(true);", page)

        # The names stand on the page's one line.
        tops = driver.execute_script("""
            const tops = {};
            for (const span of document.querySelectorAll('.qv-pdf-page span'))
                for (const name of ['Alice', 'Bob', 'Carol'])
                    if (span.textContent.includes(name)) tops[name] = span.getBoundingClientRect().top;
            return tops;""")
        sb.check(len(tops) == 3, f"names found: {tops}")
        sb.check(max(tops.values()) - min(tops.values()) <= 2, f"names at different heights: {tops}")

        # Every rule at the PDF's place (a 72 dpi picture: 3 px of tolerance),
        # and none elsewhere.
        shot = Image.open(io.BytesIO(page.screenshot_as_png)).convert("RGB")
        source = Image.fromarray(sb.rendered_page(pdf, 1, shot.size))
        minimum = shot.width // 5
        expected, drawn = rules(source, minimum), rules(shot, minimum)
        sb.check(len(expected) >= 3, f"the PDF's rules: {expected}")

        check_same_rules(expected, drawn)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
