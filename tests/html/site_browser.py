#!/usr/bin/python3
"""Opens converted web sites in headless Chromium (through Selenium).

As a test (ctest runs it with the runner and a PDF):

    site_browser.py PAPERLANE_CLI FILE.pdf

converts the PDF to a site with the navigation bar, opens its index.html and
checks that the page loads without a console error, that every button of the
viewer works (zoom scales the pages, the font buttons resize the text, the
thumbnail panel opens and scrolls to a page, the colour scheme switches), and
that a screenshot of each page resembles the PDF page rendered at the same
size (SSIM above a low floor). Exit 77 (skipped) without chromium,
chromedriver or selenium.

The bench script bench/html-ssim.py uses page_similarities() for the figures
of whole folders of PDFs.
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# One rem is 10 points and 13.3333 CSS pixels: pages show at 96 dpi at a
# device scale of 1. Pages are compared at 72 dpi (scale 0.75), the
# resolution of the corpus's round-trip figures (SSIM_DPI=96 compares them
# at the viewer's own size).
DPI = int(os.environ.get("SSIM_DPI", "72"))
# A page that looks nothing like its PDF scores near a blank page's figure.
MIN_SSIM = 0.5


def have_browser():
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        return False
    try:
        import selenium  # noqa: F401
        import numpy  # noqa: F401
        from PIL import Image  # noqa: F401
    except ImportError:
        return False
    return True


def browser_and_office_missing():
    """True, after saying so, where the browser or LibreOffice is not installed."""
    if have_browser() and shutil.which("soffice") is not None:
        return False
    print("LibreOffice, chromium, chromedriver, selenium, numpy or PIL missing: skipped")
    return True


def open_browser(width=1200, height=1400):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--force-device-scale-factor={DPI / 96}", "--hide-scrollbars",
                     f"--window-size={width},{height}",
                     "--allow-file-access-from-files"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser's own temporary files (its single-instance socket stays
    # after it quits) go to a folder that goes when it quits.
    own_temp = tempfile.mkdtemp(prefix="paperlane-browser-")
    service = Service(CHROMEDRIVER, env=dict(os.environ, TMPDIR=own_temp))
    try:
        driver = webdriver.Chrome(service=service, options=options)
    except BaseException:
        shutil.rmtree(own_temp, ignore_errors=True)
        raise
    quit_browser = driver.quit

    def quit_and_clean():
        try:
            quit_browser()
        finally:
            shutil.rmtree(own_temp, ignore_errors=True)

    driver.quit = quit_and_clean
    return driver


@contextlib.contextmanager
def scratch_and_browser(prefix):
    """A scratch folder and a function that opens the browser (once); the
    browser quits and the folder goes when the block ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    drivers = []

    def browser():
        if not drivers:
            drivers.append(open_browser())
        return drivers[0]

    try:
        yield folder, browser
    finally:
        for driver in drivers:
            driver.quit()
        shutil.rmtree(folder, ignore_errors=True)


def convert(cli, pdf, out, settings=()):
    command = [cli, "-f", "html", "-o", out, "-t", "2"]
    for setting in settings:
        command += ["--set", setting]
    result = subprocess.run(command + [pdf], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise RuntimeError(f"{pdf}: paperlane-cli failed: {result.stderr}")
    name = os.path.splitext(os.path.basename(pdf))[0]
    return os.path.join(out, name + ".html")


def ssim(a, b):
    """Mean SSIM of two equally sized RGB images (Gaussian window 15 x 15,
    sigma 1.5, averaged over the colour channels)."""
    import numpy as np

    x = np.arange(15) - 7
    g = np.exp(-(x * x) / (2 * 1.5 * 1.5))
    g /= g.sum()

    def blur(image):
        image = np.apply_along_axis(lambda r: np.convolve(r, g, mode="valid"), 0, image)
        return np.apply_along_axis(lambda r: np.convolve(r, g, mode="valid"), 1, image)

    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    scores = []
    for channel in range(3):
        p = a[:, :, channel].astype(np.float64)
        q = b[:, :, channel].astype(np.float64)
        mp, mq = blur(p), blur(q)
        vp = blur(p * p) - mp * mp
        vq = blur(q * q) - mq * mq
        cov = blur(p * q) - mp * mq
        s = ((2 * mp * mq + c1) * (2 * cov + c2)) / ((mp * mp + mq * mq + c1) * (vp + vq + c2))
        scores.append(s.mean())
    return float(sum(scores) / len(scores))


def rendered_page(pdf, number, size):
    """Page `number` of the PDF rendered by pdftoppm at DPI, resized to size."""
    import numpy as np
    from PIL import Image

    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "p")
        subprocess.run(["pdftoppm", "-r", str(DPI), "-f", str(number), "-l", str(number), "-png", "-singlefile",
                        pdf, prefix], check=True, capture_output=True)
        image = Image.open(prefix + ".png").convert("RGB")
        return np.asarray(image.resize(size))


def page_similarities(driver, site, pdf):
    """SSIM of each page element's screenshot with the PDF page."""
    import numpy as np
    from PIL import Image

    driver.get("file://" + os.path.join(site, "index.html"))
    pages = driver.find_elements("css selector", ".qv-pdf-page")
    scores = []
    for number, page in enumerate(pages, start=1):
        driver.execute_script("arguments[0].scrollIntoView(true); window.scrollBy(0, -50);", page)
        shot = Image.open(io.BytesIO(page.screenshot_as_png)).convert("RGB")
        scores.append(ssim(np.asarray(shot), rendered_page(pdf, number, shot.size)))
    return scores


def severe_messages(driver):
    return [entry["message"] for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_viewer(driver, site):
    driver.get("file://" + os.path.join(site, "index.html"))
    check(not severe_messages(driver), f"console errors: {severe_messages(driver)}")
    run = driver.execute_script

    def page_width():
        return run("return document.querySelector('.qv-pdf-page').getBoundingClientRect().width;")

    def click(selector):
        driver.find_element("css selector", selector).click()

    # Zoom scales the page; reset restores it.
    width = page_width()
    check(width > 100, f"page width {width}")
    click("button[onclick='pdfViewer.zoomIn()']")
    check(page_width() > width * 1.05, "zoom in does not enlarge the page")
    click("button[onclick='pdfViewer.resetZoom()']")
    check(abs(page_width() - width) < 1, "reset zoom does not restore the page")
    click("button[onclick='pdfViewer.zoomOut()']")
    check(page_width() < width * 0.95, "zoom out does not shrink the page")
    click("button[onclick='pdfViewer.resetZoom()']")

    # The font buttons resize the text.
    size = "return parseFloat(getComputedStyle(document.querySelector('.qv-pdf-page span')).fontSize);"
    before = run(size)
    click("button[onclick='pdfViewer.increaseFontSize()']")
    check(run(size) > before, "larger text does not grow")
    click("button[onclick='pdfViewer.decreaseFontSize()']")
    click("button[onclick='pdfViewer.decreaseFontSize()']")
    check(run(size) < before, "smaller text does not shrink")
    click("button[onclick='pdfViewer.resetFontSize()']")
    check(abs(run(size) - before) < 0.01, "reset text size does not restore it")

    # The thumbnail panel opens and scrolls to the last page.
    hidden = "return document.getElementById('qv-pdf-panel').classList.contains('hidden');"
    check(run(hidden), "the panel starts open")
    click(".togglePreviewBtn")
    check(not run(hidden), "the panel does not open")
    items = driver.find_elements("css selector", ".qv-pdf-panel-content-item-thumbnail button")
    check(len(items) >= 2, "fewer than two thumbnails")
    items[-1].click()
    top = run("return document.getElementById('qv-pdf-page-%d').getBoundingClientRect().top;" % len(items))
    check(0 <= top < 120, f"the last page is not scrolled to the top ({top})")
    check(run("return document.getElementById('qv-pdf-panel-content-item-%d').classList.contains('selected');"
              % len(items)), "the chosen thumbnail is not marked")
    click(".qv-pdf-panel-close-btn")
    check(run(hidden), "the panel does not close")

    # The colour scheme switches to dark and back.
    dark = "return document.documentElement.classList.contains('qv-dark');"
    first = run(dark)
    click("#qv-pdf-color-scheme")
    check(run(dark) != first, "the colour scheme does not switch")
    click("#qv-pdf-color-scheme")
    check(not severe_messages(driver), f"console errors: {severe_messages(driver)}")


def two_page_pdf(pdf, folder):
    """The PDF twice over, so the panel has a page to scroll to."""
    doubled = os.path.join(folder, "doubled.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", pdf, pdf, "--", doubled], check=True, capture_output=True)
    return doubled


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not have_browser():
        print("chromium, chromedriver, selenium, numpy or PIL missing: skipped")
        return SKIP
    cli, pdf = sys.argv[1], os.path.abspath(sys.argv[2])
    with scratch_and_browser("paperlane-site-") as (folder, browser):
        doubled = two_page_pdf(pdf, folder)
        site = convert(cli, doubled, os.path.join(folder, "out"))
        driver = browser()
        check_viewer(driver, site)
        scores = page_similarities(driver, site, doubled)
        print("SSIM per page:", " ".join(f"{s:.3f}" for s in scores))
        check(len(scores) == 2, f"{len(scores)} pages shown")
        check(min(scores) > MIN_SSIM, f"a page looks unlike its PDF: {scores}")
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
