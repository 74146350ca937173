#!/usr/bin/env python3
"""Writes a PDF of N pages (default 1,000,000) for the page-count benchmark.

Every page shows its own number in Helvetica; the pages hang in a balanced
page tree of at most 64 kids a node, as producers of long documents write
it, and share one font. Usage: make-many-pages.py PAGES OUT.pdf
"""
import sys

FANOUT = 64


def main():
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    out_path = sys.argv[2] if len(sys.argv) > 2 else "many-pages.pdf"
    out = open(out_path, "wb")
    offsets = {}
    position = 0

    def write(data):
        nonlocal position
        out.write(data)
        position += len(data)

    def obj(number, body):
        offsets[number] = position
        write(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    # 1 catalog, 2 font, then per page a page and its content stream, then
    # the tree's inner nodes.
    font = 2
    next_number = 3
    leaves = []
    for n in range(1, pages + 1):
        page, content = next_number, next_number + 1
        next_number += 2
        leaves.append(page)
    # Inner nodes, bottom up: each level groups the one below by FANOUT.
    levels = [leaves]
    while len(levels[-1]) > 1 or len(levels) == 1:
        below = levels[-1]
        level = []
        for _ in range(0, len(below), FANOUT):
            level.append(next_number)
            next_number += 1
        levels.append(level)
        if len(level) == 1:
            break
    root = levels[-1][0]
    parent_of = {}
    counts = {leaf: 1 for leaf in leaves}
    for depth in range(1, len(levels)):
        below, level = levels[depth - 1], levels[depth]
        for i, node in enumerate(level):
            kids = below[i * FANOUT:(i + 1) * FANOUT]
            for kid in kids:
                parent_of[kid] = node
            counts[node] = sum(counts[k] for k in kids)

    obj(1, b"<< /Type /Catalog /Pages %d 0 R >>" % root)
    obj(font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for n, page in enumerate(leaves, start=1):
        text = b"BT /F1 24 Tf 72 720 Td (Page %d) Tj ET" % n
        obj(page, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                  b"/Contents %d 0 R >>" % (parent_of[page], font, page + 1))
        obj(page + 1, b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
    for depth in range(1, len(levels)):
        below, level = levels[depth - 1], levels[depth]
        for i, node in enumerate(level):
            kids = below[i * FANOUT:(i + 1) * FANOUT]
            parent = b" /Parent %d 0 R" % parent_of[node] if node in parent_of else b""
            obj(node, b"<< /Type /Pages%s /Kids [%s] /Count %d >>"
                % (parent, b" ".join(b"%d 0 R" % k for k in kids), counts[node]))

    xref = position
    size = next_number
    write(b"xref\n0 %d\n" % size)
    write(b"0000000000 65535 f \n")
    for number in range(1, size):
        write(b"%010d 00000 n \n" % offsets[number])
    write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))
    out.close()


if __name__ == "__main__":
    main()
