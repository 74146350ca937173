#!/usr/bin/python3
"""A page a browser printed comes back from Word as dark as it was.

    /usr/bin/python3 tests/roundtrip/browser_roundtrip.py PATH/TO/paperlane-cli

tests/fixtures/pdf/browser-code.pdf is a manual's page printed by Chromium
(made by make-browser-fixtures.sh): inline code spans on light grey rounded
boxes and code examples whose first part is ruled off by a dark border at its
foot, painted as a dark box under an even-odd clip of the rounded border ring
and a clip of the foot's strip. paperlane-cli converts it to .docx, LibreOffice
back to PDF, and both are rendered at 50 dpi in grey:

  dark      no page of the round trip has much more near-black area (pixels
            below 64) than the source's page: paint the clips hide stays
            hidden (the border's box covered the code);
  pictures  every picture of the package leaves its transparent pixels next
            to paint in the colour of that paint: black ones there framed
            each light box in a dark line once a reader scaled the picture
            (not asked of browser-header.pdf, whose merged icons leave a few
            pixels at their anti-aliased rims a shade darker).

tests/fixtures/pdf/browser-docs.pdf, a documentation site's page, and
tests/fixtures/pdf/browser-header.pdf, a manual's page whose header box has a
soft shadow and whose footer a rule 13 % opaque, go the same way, and every
page also holds:

  rules     no long dark rule of the round trip where the source's page has
            none as dark: the footer rule, whose opacity LibreOffice lost
            with a second stroke element, printed black over the footer.

browser-docs.pdf also holds:

  clipped   the blue of a listing's highlighted line, a rounded bar that
            runs out of the listing's box which cuts it, covers no more of
            the page than in the source (the bar was drawn whole, out to the
            page's edge).

tests/fixtures/pdf/browser-timestamps.pdf, a manual's table of time stamps
whose fixed-pitch cells are as wide as their longest lines between double
borders, goes the same way, and also:

  lines     every time stamp of the round trip stands whole on its line, as
            in the source, and the page stays one page (a cell narrower than
            its line with its borders broke each stamp in two and the table
            ran onto a second page).

Exit status 0 when all holds, 1 otherwise, 77 (skipped) without LibreOffice,
NumPy or Pillow.
"""
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from writer_roundtrip import run, soffice_to_pdf  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURES = [os.path.join(SOURCE, "tests", "fixtures", "pdf", name)
            for name in ("browser-code.pdf", "browser-docs.pdf", "browser-header.pdf", "browser-timestamps.pdf")]
# A time stamp of browser-timestamps.pdf, whole on one line.
STAMP = re.compile(r"\d\d:\d\d:\d\d(?:\.\d\d)? 1997 PST")
BAR = (143, 176, 232)  # browser-docs.pdf's highlighted line, #8fb0e8
SKIPPED = 77
DPI = 50
NEAR_BLACK = 64
# A page of the round trip may be this much darker than its source (faces
# LibreOffice substitutes draw a little bolder), never a box darker.
DARK_RATIO = 1.25
DARK_MARGIN = 0.001  # share of the page


def grey_pages(pdf, folder, tag, grey=True):
    import numpy as np
    from PIL import Image

    subprocess.run(["pdftoppm", "-r", str(DPI)] + (["-gray"] if grey else []) + ["-png", pdf, os.path.join(folder, tag)],
                   check=True)
    return [np.asarray(Image.open(f).convert("L" if grey else "RGB"))
            for f in sorted(glob.glob(os.path.join(folder, tag + "*.png")))]


def colour_area_problems(source, back, folder, colour):
    """Pages of the round trip on which `colour` covers more than in the
    source."""
    import numpy as np

    problems = []
    for number, (a, b) in enumerate(zip(grey_pages(source, folder, "csrc", False),
                                        grey_pages(back, folder, "crt", False)), start=1):
        area_a, area_b = ((np.abs(p.astype(int) - np.array(colour)).sum(axis=2) < 40).sum() for p in (a, b))
        if area_b > area_a * 1.15 + 10:
            problems.append(f"page {number}: the colour {colour} covers {area_b} pixels, the source's {area_a}")
    return problems


def broken_line_problems(source, back):
    """Time stamps of the source that the round trip does not hold whole on
    a line."""
    def stamps(pdf):
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
        return len(STAMP.findall(text))

    whole, kept = stamps(source), stamps(back)
    return [f"{whole - kept} of {whole} time stamps broke across lines"] if kept < whole else []


def dark_area_problems(source, back, folder):
    problems = []
    src, rt = grey_pages(source, folder, "src"), grey_pages(back, folder, "rt")
    if len(src) != len(rt):
        problems.append(f"{len(rt)} pages back for {len(src)}")
    for number, (a, b) in enumerate(zip(src, rt), start=1):
        dark_a, dark_b = float((a < NEAR_BLACK).mean()), float((b < NEAR_BLACK).mean())
        if dark_b > dark_a * DARK_RATIO + DARK_MARGIN:
            problems.append(f"page {number}: near-black area {dark_b:.4f} of the page, the source's {dark_a:.4f}")
    return problems


def longest_runs(page, below):
    """The longest run of pixels darker than `below` in each row."""
    import numpy as np

    dark = page < below
    runs = np.zeros(dark.shape[0], dtype=int)
    current = np.zeros(dark.shape[0], dtype=int)
    for x in range(dark.shape[1]):
        current = np.where(dark[:, x], current + 1, 0)
        runs = np.maximum(runs, current)
    return runs


def dark_rule_problems(source, back, folder):
    """Rows of the round trip with a dark rule a quarter of the page wide
    where no row of the source within 3 pixels has a rule an eighth as wide
    and nearly as dark."""
    problems = []
    for number, (a, b) in enumerate(zip(grey_pages(source, folder, "rsrc"), grey_pages(back, folder, "rrt")),
                                    start=1):
        wide, near = b.shape[1] // 4, a.shape[1] // 8
        found, drawn = longest_runs(a, 160), longest_runs(b, 128)
        rows = [y for y in range(len(drawn)) if drawn[y] >= wide and
                not any(found[v] >= near for v in range(max(0, y - 3), min(len(found), y + 4)))]
        if rows:
            problems.append(f"page {number}: dark rules at rows {rows[:6]} that the source draws lighter or not at all")
    return problems


def picture_edge_problems(package):
    """Transparent pixels beside painted ones that are not of a painted
    neighbour's colour, per picture of the package."""
    import numpy as np
    from PIL import Image

    problems = []
    with zipfile.ZipFile(package) as z:
        for name in z.namelist():
            if not name.lower().endswith(".png"):
                continue
            image = Image.open(io.BytesIO(z.read(name)))
            if image.mode != "RGBA":
                continue
            pixels = np.asarray(image).astype(int)
            painted = pixels[..., 3] > 0
            brightness = pixels[..., :3].sum(axis=2)
            # The darkest painted neighbour (left, right, above, below) of
            # each pixel; a transparent pixel beside paint must be no darker.
            darkest = np.full(brightness.shape, 10 ** 6)
            for axis in (0, 1):
                for step in (1, -1):
                    near = np.where(np.roll(painted, step, axis), np.roll(brightness, step, axis), 10 ** 6)
                    if axis == 0:
                        near[0 if step == 1 else -1, :] = 10 ** 6
                    else:
                        near[:, 0 if step == 1 else -1] = 10 ** 6
                    darkest = np.minimum(darkest, near)
            bad = int((~painted & (darkest < 10 ** 6) & (brightness + 30 < darkest)).sum())
            if bad:
                problems.append(f"{name}: {bad} transparent pixels beside paint are darker than it")
    return problems


def main(cli):
    if not shutil.which("soffice"):
        print("LibreOffice missing: skipped")
        return SKIPPED
    try:
        import numpy  # noqa: F401
        from PIL import Image  # noqa: F401
    except ImportError as missing:
        print(f"{missing}: skipped")
        return SKIPPED
    problems = []
    with tempfile.TemporaryDirectory(prefix="browser-roundtrip-") as scratch:
        out, back = os.path.join(scratch, "docx"), os.path.join(scratch, "back")
        result = run([cli, "-f", "docx", "-o", out] + FIXTURES)
        names = [os.path.splitext(os.path.basename(f))[0] for f in FIXTURES]
        packages = [os.path.join(out, name + ".docx") for name in names]
        if result.returncode != 0 or not all(os.path.exists(p) for p in packages):
            print(f"paperlane-cli failed: {result.stderr}")
            return 1
        soffice_to_pdf(packages, back)
        for fixture, name, package in zip(FIXTURES, names, packages):
            pdf = os.path.join(back, name + ".pdf")
            if not os.path.exists(pdf):
                problems.append(f"{name}: LibreOffice made no PDF")
                continue
            found = dark_area_problems(fixture, pdf, scratch) + dark_rule_problems(fixture, pdf, scratch)
            if name != "browser-header":
                found += picture_edge_problems(package)
            if name == "browser-docs":
                found += colour_area_problems(fixture, pdf, scratch, BAR)
            if name == "browser-timestamps":
                found += broken_line_problems(fixture, pdf)
            problems += [f"{name}: {problem}" for problem in found]
    for problem in problems:
        print(problem)
    print("browser pages: " + ("ok" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
