#!/usr/bin/python3
"""The page numbers of a contents page end at one right edge on the web page.

    contents_numbers.py PAPERLANE_CLI

LibreOffice sets a table of contents (tests/fixtures/make-flow-fixtures.py:
titles of many widths, a dot leader to a right tab stop, the page number).
The site paperlane-cli makes of it is opened in headless Chromium: on each
page every number ends within a point of the others and of the right edge
the PDF's numbers end at, whatever widths the browser's face gives the
titles. Exit 77 (skipped) without LibreOffice, chromium, chromedriver or
selenium.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import site_browser as sb  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(HERE), "fixtures", "make-flow-fixtures.py")
# CSS pixels to the point on the web page (one rem is 10 points and 13.3333
# pixels).
PIXELS_PER_POINT = 96 / 72


def pdf_number_edges(pdf):
    """The right edges (points) of the page numbers ending the PDF's lines
    (pdftotext takes a leader and its number for one word)."""
    out = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True, text=True).stdout
    edges = []
    for line in re.findall(r"<line [^>]*>(.*?)</line>", out, re.S):
        words = re.findall(r'xMax="([\d.]+)"[^>]*>([^<]*)</word>', line)
        if len(words) > 1 and re.search(r"\.\d+$", words[-1][1]):
            edges.append(float(words[-1][0]))
    return edges


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if sb.browser_and_office_missing():
        return sb.SKIP
    cli = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="paperlane-contents-")
    driver = None
    try:
        made = subprocess.run(["/usr/bin/python3", FIXTURES, folder], capture_output=True, text=True)
        pdf = os.path.join(folder, "contents.pdf")
        sb.check(made.returncode == 0 and os.path.exists(pdf), f"fixtures not made: {made.stderr}")
        expected = pdf_number_edges(pdf)
        sb.check(len(expected) > 40, f"numbered lines of the PDF: {len(expected)}")
        site = sb.convert(cli, pdf, os.path.join(folder, "out"), ["htmlNavigationBar=0"])
        driver = sb.open_browser()
        driver.get("file://" + os.path.join(site, "index.html"))
        # The right edge of each number after a leader, from its page's left.
        pages = driver.execute_script("""
            return Array.from(document.querySelectorAll('.qv-pdf-page')).map(page => {
                const left = page.getBoundingClientRect().left;
                return Array.from(page.querySelectorAll('span.tab')).map(tab => {
                    const line = tab.closest('p');
                    const spans = Array.from(line.querySelectorAll('span')).filter(
                        s => /^\\d+$/.test(s.textContent.trim()) && !s.querySelector('span'));
                    return spans.length ? spans[spans.length - 1].getBoundingClientRect().right - left : null;
                }).filter(x => x !== null);
            });""")
        found = [edge / PIXELS_PER_POINT for edges in pages for edge in edges]
        sb.check(len(found) == len(expected), f"{len(found)} numbers after leaders on the web page for {len(expected)}")
        target = sorted(expected)[len(expected) // 2]
        off = [round(edge, 1) for edge in found if abs(edge - target) > 1.0]
        sb.check(not off, f"numbers ending away from the PDF's right edge {target:.1f} pt: {off[:10]}")
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
