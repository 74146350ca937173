#!/usr/bin/env python3
"""Makes the viewer's qv-pdf-viewer.min.js from its readable source
qv-pdf-viewer.js: whole-line comments, indentation and blank lines go; every
statement keeps its own line, so no line grows long and nothing depends on
semicolon insertion. Run it after editing the source."""
import pathlib

folder = pathlib.Path(__file__).resolve().parent.parent / "resources/Resources.bundle/QVPDF2HTML.bundle"
lines = []
for line in (folder / "qv-pdf-viewer.js").read_text(encoding="utf-8").splitlines():
    text = line.strip()
    if text and not text.startswith("//"):
        lines.append(text)
(folder / "qv-pdf-viewer.min.js").write_text("\n".join(lines) + "\n", encoding="utf-8")
