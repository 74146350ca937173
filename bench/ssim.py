#!/usr/bin/python3
"""SSIM of two renderings of a document, page by page.

    ssim.py SOURCE_DIR RESULT_DIR

Each folder holds one grayscale page image per page as binary PGM, named as
pdftoppm -gray names them (PREFIX-N.pgm, N the page number, zero-padded or
not). Page i of the source is compared with page i of the result on the
source's size: a larger result page is cropped, a smaller one padded with
white. A result page that is missing scores 0; extra result pages are
ignored. Prints one line: the mean over the source's pages, the source's page
count and the result's page count.

The measure is the structural similarity of Wang, Bovik, Sheikh and
Simoncelli (2004) as their reference code computes it: an 11x11 Gaussian
window with sigma 1.5, K1 = 0.01, K2 = 0.03, L = 255, local statistics over the
window positions that lie wholly inside the image, the mean of the SSIM map.
"""
import re
import sys
from pathlib import Path

import numpy as np

WINDOW = 11
SIGMA = 1.5
C1 = (0.01 * 255) ** 2
C2 = (0.03 * 255) ** 2
WHITE = 255


def read_pgm(path):
    """Reads a binary (P5) 8-bit PGM into a 2-D float64 array."""
    data = Path(path).read_bytes()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P5" or maxval != 255:
        raise ValueError(f"{path}: not an 8-bit binary PGM")
    pos += 1  # the single blank after maxval
    pixels = np.frombuffer(data, dtype=np.uint8, count=width * height, offset=pos)
    return pixels.reshape(height, width).astype(np.float64)


def gaussian_1d():
    x = np.arange(WINDOW) - (WINDOW - 1) / 2
    g = np.exp(-(x * x) / (2 * SIGMA * SIGMA))
    return g / g.sum()


KERNEL = gaussian_1d()


def filter_valid(img):
    """The 11x11 Gaussian weighted sum at every window position inside img
    (the 2-D window is the outer product of the 1-D one, so filter rows then
    columns)."""
    h, w = img.shape
    rows = sum(KERNEL[k] * img[:, k:w - WINDOW + 1 + k] for k in range(WINDOW))
    return sum(KERNEL[k] * rows[k:h - WINDOW + 1 + k, :] for k in range(WINDOW))


def ssim(x, y):
    """Mean SSIM of two images of the same size."""
    if x.shape[0] < WINDOW or x.shape[1] < WINDOW:
        # A page narrower than one window (under 11 pixels): white margins
        # make room for a single window position.
        shape = (max(x.shape[0], WINDOW), max(x.shape[1], WINDOW))
        x, y = fit(x, shape), fit(y, shape)
    mu_x, mu_y = filter_valid(x), filter_valid(y)
    var_x = filter_valid(x * x) - mu_x * mu_x
    var_y = filter_valid(y * y) - mu_y * mu_y
    cov = filter_valid(x * y) - mu_x * mu_y
    return float(np.mean(_ssim_stats(mu_x, mu_y, var_x, var_y, cov)))


def _ssim_stats(mu_x, mu_y, var_x, var_y, cov):
    return ((2 * mu_x * mu_y + C1) * (2 * cov + C2)) / (
        (mu_x * mu_x + mu_y * mu_y + C1) * (var_x + var_y + C2))


def fit(result, shape):
    """The result page cropped or padded with white to the source's size."""
    out = np.full(shape, WHITE, dtype=np.float64)
    h, w = min(shape[0], result.shape[0]), min(shape[1], result.shape[1])
    out[:h, :w] = result[:h, :w]
    return out


def pages(folder):
    """The PGM files of a folder in page order."""
    found = []
    for path in Path(folder).glob("*.pgm"):
        m = re.search(r"-(\d+)\.pgm$", path.name)
        if m:
            found.append((int(m.group(1)), path))
    return [path for _, path in sorted(found)]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, result = pages(argv[1]), pages(argv[2])
    if not source:
        sys.stderr.write(f"no page images in {argv[1]}\n")
        return 1
    scores = []
    for i, path in enumerate(source):
        x = read_pgm(path)
        if i >= len(result):
            scores.append(0.0)
            continue
        scores.append(ssim(x, fit(read_pgm(result[i]), x.shape)))
    print(f"{sum(scores) / len(scores):.4f} {len(source)} {len(result)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
