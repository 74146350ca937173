#!/usr/bin/python3
"""Tiling patterns drawn with paths and a three-colour axial shading keep their
colours where the PDF page has them on the web page.

    pattern_pictures.py PAPERLANE_CLI FIXTURE.pdf

The fixture (tests/fixtures/pdf/make-pattern-fixtures.sh) is a 300 x 200 page:
blue hatching, green dots of an uncoloured pattern, and an axial shading from
red through green to blue, extended before its start only. The site
paperlane-cli makes of it is opened in headless Chromium; at each probe the
page's screenshot has the colour the PDF rendered at the same size has.
Exit 77 (skipped) without chromium, chromedriver or selenium.
"""
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import site_browser as sb  # noqa: E402

# (what, x, y in PDF points, expected red, green, blue)
PROBES = [
    ("hatching line", 25.5, 140, (0, 0, 255)), ("hatching gap", 29.5, 140, (255, 255, 255)),
    ("hatching line", 121.5, 170, (0, 0, 255)), ("hatching gap", 125.5, 110, (255, 255, 255)),
    ("dot", 45, 45, (0, 153, 0)), ("between dots", 50, 50, (255, 255, 255)), ("dot", 105, 65, (0, 153, 0)),
    ("extended start", 163, 100, (255, 0, 0)), ("red to green", 195, 60, (128, 128, 0)),
    ("middle stop", 220, 100, (0, 255, 0)), ("end", 266, 140, (0, 0, 255)),
    ("past the end", 277, 100, (255, 255, 255)),
]
PAGE_WIDTH, PAGE_HEIGHT = 300.0, 200.0
TOLERANCE = 70


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not sb.have_browser():
        print("chromium, chromedriver, selenium, numpy or PIL missing: skipped")
        return sb.SKIP
    from PIL import Image

    cli, pdf = sys.argv[1], os.path.abspath(sys.argv[2])
    with sb.scratch_and_browser("paperlane-patterns-") as (folder, browser):
        site = sb.convert(cli, pdf, folder)
        driver = browser()
        driver.get("file://" + os.path.join(site, "index.html"))
        page = driver.find_element("css selector", ".qv-pdf-page")
        driver.execute_script("arguments[0].scrollIntoView(true);", page)
        shot = Image.open(io.BytesIO(page.screenshot_as_png)).convert("RGB")
        source = Image.fromarray(sb.rendered_page(pdf, 1, shot.size))
        failures = []
        for what, x, y, colour in PROBES:
            at = (int(x / PAGE_WIDTH * shot.width), int((PAGE_HEIGHT - y) / PAGE_HEIGHT * shot.height))
            for name, image in (("source", source), ("web page", shot)):
                got = image.getpixel(at)
                if any(abs(g - c) > TOLERANCE for g, c in zip(got, colour)):
                    failures.append(f"{what} at {x},{y} in the {name}: {got}, expected {colour}")
        sb.check(not failures, "; ".join(failures))
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
