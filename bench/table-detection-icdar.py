#!/usr/bin/python3
"""Table detection on the ICDAR 2013 table set: the areas where ruling lines
make a table grid, scored against the true table regions.

    /usr/bin/python3 bench/table-detection-icdar.py [-v]

Each of the 67 PDFs goes through paperlane-cli -f docx with
PAPERLANE_TABLE_DUMP set, which lists every page's detected table areas and
its ruling lines. A detected area matches a true region of *-reg.xml (one per
table and page) when their intersection over union is at least 0.5; each
area and each region is matched at most once, best IoU first. Precision,
recall and F1 are given for all true tables and for those drawn with ruling
lines: a region counts as ruled when ruling lines run along it at two heights
(each over at least a third of its width) and at two places across (each
over more than 5 pt of its height), within 5 pt of the region.
For the ruled figures, an area matching an unruled table is left out of the
count; an area matching nothing is a false positive in both.

The four *b-reg.xml files describe PDFs the set does not carry and are
not used.

-v prints every page's misses and false areas.
Environment: BUILD_DIR (default build), CORPUS (default ../shared/corpus).
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
CLI = os.path.join(BUILD, "bin", "paperlane-cli")
CORPUS = os.environ.get("CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))
ICDAR = os.path.join(CORPUS, "icdar2013")
MIN_IOU = 0.5
RULE_REACH = 5.0


def page_boxes(pdf):
    """{page: (width, height, rotation)} of the crop boxes (pdfinfo)."""
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "9999", "-box", pdf],
                         capture_output=True, text=True).stdout
    pages = collections.defaultdict(dict)
    for m in re.finditer(r"Page\s+(\d+)\s+rot:\s+(\d+)", out):
        pages[int(m.group(1))]["rot"] = int(m.group(2))
    for m in re.finditer(r"Page\s+(\d+)\s+CropBox:\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)", out):
        x0, y0, x1, y1 = map(float, m.group(2, 3, 4, 5))
        pages[int(m.group(1))]["box"] = (x0, y0, x1, y1)
    return pages


def to_pdf_space(page, x, y, w, h):
    """A page-space rectangle (top-left origin, after rotation) in PDF space."""
    x0, y0, x1, y1 = page["box"]
    if page.get("rot", 0) % 360 == 90:
        return (x0 + y, y0 + x, x0 + y + h, y0 + x + w)
    return (x0 + x, y1 - y - h, x0 + x + w, y1 - y)


def iou(a, b):
    ix = min(a[2], b[2]) - max(a[0], b[0])
    iy = min(a[3], b[3]) - max(a[1], b[1])
    if ix <= 0 or iy <= 0:
        return 0.0
    inter = ix * iy
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def true_regions(path):
    """[(page, (x1, y1, x2, y2))] of a *-reg.xml, one per table and page."""
    regions = []
    for table in ET.parse(path).getroot().iter("table"):
        for region in table.iter("region"):
            box = region.find("bounding-box")
            regions.append((int(region.get("page")),
                            tuple(float(box.get(k)) for k in ("x1", "y1", "x2", "y2"))))
    return regions


def is_ruled(region, lines):
    x1, y1, x2, y2 = region
    across, upright = set(), set()
    for lx1, ly1, lx2, ly2 in lines:
        if ly2 - ly1 < 1 and y1 - RULE_REACH <= ly1 <= y2 + RULE_REACH:
            if min(lx2, x2) - max(lx1, x1) >= (x2 - x1) / 3:
                across.add(round(ly1))
        elif lx2 - lx1 < 1 and x1 - RULE_REACH <= lx1 <= x2 + RULE_REACH:
            if min(ly2, y2) - max(ly1, y1) > RULE_REACH:
                upright.add(round(lx1))
    return len(across) >= 2 and len(upright) >= 2


def detect(pdf, work):
    dump = os.path.join(work, "dump.txt")
    if os.path.exists(dump):
        os.remove(dump)
    env = dict(os.environ, PAPERLANE_TABLE_DUMP=dump)
    subprocess.run([CLI, "-f", "docx", "-o", work, pdf], env=env, capture_output=True)
    boxes = page_boxes(pdf)
    areas, lines = collections.defaultdict(list), collections.defaultdict(list)
    if os.path.exists(dump):
        for row in open(dump):
            f = row.split()
            page = int(f[1])
            if f[2] == "table":
                x, y, w, h = map(float, f[3:7])
                areas[page].append(to_pdf_space(boxes[page], x, y, w, h))
            elif f[2] == "line":
                ax, ay, bx, by = map(float, f[3:7])
                p = to_pdf_space(boxes[page], min(ax, bx), min(ay, by), abs(bx - ax), abs(by - ay))
                lines[page].append(p)
    return areas, lines


def match(found, truth):
    """Pairs (found index, truth index) with IoU >= MIN_IOU, best first."""
    pairs = sorted(((iou(f, t), i, j) for i, f in enumerate(found) for j, t in enumerate(truth)), reverse=True)
    used_f, used_t, matched = set(), set(), []
    for score, i, j in pairs:
        if score < MIN_IOU:
            break
        if i not in used_f and j not in used_t:
            used_f.add(i)
            used_t.add(j)
            matched.append((i, j))
    return matched


def scores(tp, found, truth):
    p = tp / found if found else 0.0
    r = tp / truth if truth else 0.0
    f1 = 2 * p * r / (p + r) if p + r else 0.0
    return p, r, f1


def main():
    verbose = "-v" in sys.argv
    pdfs = sorted(glob.glob(os.path.join(ICDAR, "*", "*.pdf")))
    if not os.path.exists(CLI) or not pdfs:
        sys.exit("needs %s and the PDFs of %s" % (CLI, ICDAR))
    total = collections.Counter()
    with tempfile.TemporaryDirectory() as work:
        for pdf in pdfs:
            regions = true_regions(pdf[:-4] + "-reg.xml")
            areas, lines = detect(pdf, work)
            for page in sorted(set(areas) | {p for p, _ in regions}):
                truth = [box for p, box in regions if p == page]
                ruled = [is_ruled(box, lines[page]) for box in truth]
                found = areas[page]
                pairs = match(found, truth)
                matched_f = {i for i, _ in pairs}
                total["found"] += len(found)
                total["truth"] += len(truth)
                total["tp"] += len(pairs)
                total["ruled truth"] += sum(ruled)
                total["ruled tp"] += sum(1 for _, j in pairs if ruled[j])
                # Areas on unruled tables are left out of the ruled count.
                total["ruled found"] += len(found) - sum(1 for _, j in pairs if not ruled[j])
                if verbose and (len(pairs) < len(truth) or len(matched_f) < len(found)):
                    print("%s p%d: %d true (%d ruled), %d found, %d matched" %
                          (os.path.basename(pdf), page, len(truth), sum(ruled), len(found), len(pairs)))
    print("ICDAR 2013, %d PDFs: %d true table regions (%d drawn with ruling lines), %d areas detected"
          % (len(pdfs), total["truth"], total["ruled truth"], total["found"]))
    for name, tp, found, truth in (("ruled tables", total["ruled tp"], total["ruled found"], total["ruled truth"]),
                                   ("all tables", total["tp"], total["found"], total["truth"])):
        p, r, f1 = scores(tp, found, truth)
        print("%-13s precision %.3f  recall %.3f  F1 %.3f  (%d of %d matched, IoU >= %.1f)"
              % (name, p, r, f1, tp, truth, MIN_IOU))


if __name__ == "__main__":
    main()
