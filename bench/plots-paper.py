#!/usr/bin/python3
"""Writes a paper with plots: pages of six figures each, as plotting packages
draw them. Line plots clip their curves, grid lines and points to the plot
region (a rectangle the curves run past); surface plots clip a mesh of
filled and stroked quads to the floor's parallelogram. Every path under a
clip that does not hold it whole makes the converter measure the clip.

    /usr/bin/python3 bench/plots-paper.py OUT.pdf [PAGES]
"""
import math
import random
import sys

path = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 4
random.seed(11)
W, H = 612, 792

def circle(x, y, r):
    k = 0.5523 * r
    return (f"{x+r:.2f} {y:.2f} m {x+r:.2f} {y+k:.2f} {x+k:.2f} {y+r:.2f} {x:.2f} {y+r:.2f} c "
            f"{x-k:.2f} {y+r:.2f} {x-r:.2f} {y+k:.2f} {x-r:.2f} {y:.2f} c "
            f"{x-r:.2f} {y-k:.2f} {x-k:.2f} {y-r:.2f} {x:.2f} {y-r:.2f} c "
            f"{x+k:.2f} {y-r:.2f} {x+r:.2f} {y-k:.2f} {x+r:.2f} {y:.2f} c h")

def panel(ops, x0, y0, w, h, n):
    # the axes' box and labels
    ops.append(f"0 G 0.8 w {x0} {y0} {w} {h} re S")
    ops.append(f"BT /F1 8 Tf {x0} {y0 - 14} Td (Figure {n}: measured against fitted values) Tj ET")
    for t in range(6):
        tx = x0 + w * t / 5
        ops.append(f"{tx:.2f} {y0} m {tx:.2f} {y0 - 4} l S")
        ops.append(f"BT /F1 6 Tf {tx - 4:.2f} {y0 - 22} Td ({t * 20}) Tj ET")
    # the plot region clip, as R's pdf device sets it: everything inside is
    # drawn whole and clipped by the reader
    ops.append(f"q {x0} {y0} {w} {h} re W n")
    ops.append("0.9 G 0.3 w")
    for g in range(1, 10):  # grid lines reaching past the box
        gy = y0 + h * g / 10
        ops.append(f"{x0 - 20} {gy:.2f} m {x0 + w + 20} {gy:.2f} l S")
    for c in range(4):
        ops.append(f"{0.2 * c:.1f} 0.2 {1 - 0.2 * c:.1f} RG 0.7 w")
        pts = []
        for i in range(600):
            t = i / 599
            v = math.sin(t * (3 + c) * math.pi) * (0.7 + 0.3 * c) + random.gauss(0, 0.05)
            pts.append((x0 + w * t, y0 + h / 2 + v * h / 2))
        ops.append(f"{pts[0][0]:.2f} {pts[0][1]:.2f} m " + " ".join(f"{px:.2f} {py:.2f} l" for px, py in pts[1:]) + " S")
    ops.append("0 0 0 RG 0.5 w")
    for i in range(120):  # points, some of them outside the region
        px = x0 + random.uniform(-0.05, 1.05) * w
        py = y0 + random.uniform(-0.05, 1.05) * h
        ops.append(circle(px, py, 1.5) + " S")
    ops.append("Q")

def mesh(ops, x0, y0, w, h, n):
    # a surface seen at an angle, as 3-D plotting packages draw it: the
    # floor's parallelogram clips a mesh of filled and stroked quads
    ops.append(f"BT /F1 8 Tf {x0} {y0 - 14} Td (Figure {n}: the fitted surface) Tj ET")
    sx = w / 2
    ops.append(f"q {x0} {y0 + h * 0.3:.2f} m {x0 + sx:.2f} {y0:.2f} l {x0 + w} {y0 + h * 0.3:.2f} l "
               f"{x0 + sx:.2f} {y0 + h * 0.6:.2f} l h W n")
    steps = 24
    for i in range(steps):
        for j in range(steps):
            corners = []
            for di, dj in ((0, 0), (1, 0), (1, 1), (0, 1)):
                u, v = (i + di) / steps, (j + dj) / steps
                z = math.sin(u * 6) * math.cos(v * 5) * 0.25
                px = x0 + (u + v) * sx
                py = y0 + h * 0.3 + (u - v) * h * 0.3 + z * h
                corners.append((px, py))
            shade = 0.3 + 0.6 * (i + j) / (2 * steps)
            ops.append(f"{shade:.2f} 0.5 {1 - shade:.2f} rg 0 G 0.2 w " +
                       f"{corners[0][0]:.2f} {corners[0][1]:.2f} m " +
                       " ".join(f"{px:.2f} {py:.2f} l" for px, py in corners[1:]) + " h B")
    ops.append("Q")

contents = []
for p in range(pages):
    ops = []
    ops.append(f"BT /F1 10 Tf 72 750 Td (A paper with plots, page {p + 1}) Tj ET")
    n = 1
    for row in range(3):
        for col in range(2):
            if (row + col) % 2:
                mesh(ops, 72 + col * 250, 520 - row * 220, 200, 160, p * 6 + n)
            else:
                panel(ops, 72 + col * 250, 520 - row * 220, 200, 160, p * 6 + n)
            n += 1
    contents.append("\n".join(ops).encode())

out = b"%PDF-1.7\n"
# 1 catalog, 2 pages, 3 font, then page/content pairs
bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for i, content in enumerate(contents):
    page_no = 4 + 2 * i
    kids.append(f"{page_no} 0 R")
    bodies.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {W} {H}] /Resources << /Font << /F1 3 0 R >> >> /Contents {page_no + 1} 0 R >>".encode())
    bodies.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
bodies[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>".encode()
offsets = []
for number, body in enumerate(bodies, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
open(path, "wb").write(out)
