#!/usr/bin/python3
"""Page likeness of converted web sites: each PDF of a folder goes through
paperlane-cli -f html (exact pages, navigation bar, nothing merged), its
index.html is opened in headless Chromium and every page element's
screenshot is compared with the PDF page rendered at the same size, 72 dpi
(SSIM, Gaussian window 15 x 15, sigma 1.5, mean of the colour channels).

    PDF_DIR=/work/shared/corpus/roundtrip-samples bench/html-ssim.py [build/bin/paperlane-cli]

Prints one line per file (its pages' mean) and the mean over the files.
SETTINGS may hold extra --set KEY=VALUE pairs separated by blanks; SSIM_DPI=96
compares the pages at the viewer's own size instead.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "html"))
import site_browser  # noqa: E402


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/bin/paperlane-cli"
    folder = os.environ.get("PDF_DIR", "../shared/corpus/roundtrip-samples")
    settings = os.environ.get("SETTINGS", "").split()
    if not site_browser.have_browser():
        print("chromium, chromedriver, selenium, numpy or PIL missing")
        return 1
    pdfs = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".pdf"))
    driver = site_browser.open_browser()
    means = []
    try:
        with tempfile.TemporaryDirectory() as out:
            for pdf in pdfs:
                try:
                    site = site_browser.convert(cli, pdf, out, settings)
                    scores = site_browser.page_similarities(driver, site, pdf)
                except Exception as error:  # noqa: BLE001 - a file that fails is reported and counted out
                    print(f"{os.path.basename(pdf):40s} failed: {error}")
                    continue
                if not scores:
                    print(f"{os.path.basename(pdf):40s} no pages shown")
                    continue
                mean = sum(scores) / len(scores)
                means.append(mean)
                print(f"{os.path.basename(pdf):40s} {mean:.3f} ({len(scores)} pages)")
    finally:
        driver.quit()
    if means:
        print(f"mean over {len(means)} files: {sum(means) / len(means):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
