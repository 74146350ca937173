#!/usr/bin/python3
"""Checks a .pptx package and prints the text of each slide, one line a slide.

The shared Office checks (tests/office/package_check.py: well-formed parts,
content types, unique relationship ids, existing targets), then: .jpg and
.jpeg are image/jpeg; the presentation lists one p:sldId per slide part,
with unique ids from 256 and relationship ids that lead to slides; the slide
size lies in the schema's range (914400..51206400 EMU); every r:embed of a
slide names one of its own relationships; shape ids are unique within a
slide. Problems go to stderr and make the exit status 1.
"""
import os
import posixpath
import sys
import xml.dom.minidom
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "office"))
from package_check import check_package  # noqa: E402 - the shared Office checks

P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SLIDE_TYPE = R + "/slide"


def rels_of(doms, part):
    folder, name = posixpath.split(part)
    return doms.get(posixpath.join(folder, "_rels", name + ".rels"))


def relationship_map(dom):
    return {rel.getAttribute("Id"): rel for rel in dom.getElementsByTagName("Relationship")} if dom else {}


def main(path):
    problems = check_package(path)
    texts = []
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        doms = {}
        for name in sorted(names):
            if name.endswith(".xml") or name.endswith(".rels"):
                try:
                    doms[name] = xml.dom.minidom.parseString(package.read(name))
                except Exception:  # noqa: BLE001 - reported by the shared checks
                    pass
        types = doms.get("[Content_Types].xml")
        if types is not None:
            defaults = {e.getAttribute("Extension").lower(): e.getAttribute("ContentType")
                        for e in types.getElementsByTagName("Default")}
            for ext in ("jpg", "jpeg"):
                if ext in defaults and defaults[ext] != "image/jpeg":
                    problems.append(f"content type of .{ext} is {defaults[ext]}")
        presentation = doms.get("ppt/presentation.xml")
        slide_parts = sorted(n for n in names if n.startswith("ppt/slides/slide") and n.endswith(".xml"))
        if presentation is None:
            problems.append("ppt/presentation.xml missing")
        else:
            rels = relationship_map(rels_of(doms, "ppt/presentation.xml"))
            listed = []
            seen_ids = set()
            for sld in presentation.getElementsByTagNameNS(P, "sldId"):
                number = int(sld.getAttribute("id"))
                if number < 256 or number in seen_ids:
                    problems.append(f"presentation: slide id {number} repeats or is below 256")
                seen_ids.add(number)
                rel = rels.get(sld.getAttributeNS(R, "id"))
                if rel is None or rel.getAttribute("Type") != SLIDE_TYPE:
                    problems.append(f"presentation: {sld.getAttributeNS(R, 'id')} is no slide relationship")
                    continue
                listed.append(posixpath.normpath(posixpath.join("ppt", rel.getAttribute("Target"))))
            if sorted(listed) != slide_parts:
                problems.append(f"presentation lists {len(listed)} slides, package holds {len(slide_parts)}")
            for size in presentation.getElementsByTagNameNS(P, "sldSz"):
                for side in ("cx", "cy"):
                    value = int(size.getAttribute(side))
                    if not 914400 <= value <= 51206400:
                        problems.append(f"presentation: slide {side} {value} outside 914400..51206400")
            for part in listed:
                dom = doms.get(part)
                if dom is None:
                    continue
                own = relationship_map(rels_of(doms, part))
                for blip in dom.getElementsByTagNameNS(A, "blip"):
                    if blip.getAttributeNS(R, "embed") not in own:
                        problems.append(f"{part}: r:embed {blip.getAttributeNS(R, 'embed')} has no relationship")
                shape_ids = [e.getAttribute("id") for e in dom.getElementsByTagNameNS(P, "cNvPr")]
                if len(shape_ids) != len(set(shape_ids)):
                    problems.append(f"{part}: shape ids repeat")
                paragraphs = []
                for paragraph in dom.getElementsByTagNameNS(A, "p"):
                    paragraphs.append("".join(n.data for t in paragraph.getElementsByTagNameNS(A, "t")
                                              for n in t.childNodes if n.nodeType == n.TEXT_NODE))
                texts.append(" ".join(" ".join(paragraphs).split()))
    for text in texts:
        print(text)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
