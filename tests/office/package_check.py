#!/usr/bin/python3
"""Checks an Office package (.xlsx, .pptx, .docx): every part is well-formed
XML (media excepted), every part has a content type, every Override names a
part that exists, relationship ids are unique within their part, and every
internal relationship target exists.

    package_check.py FILE [--open]

With --open the package is also opened by an independent reader chosen by
its extension (openpyxl for .xlsx, python-docx for .docx, python-pptx for
.pptx when installed). Problems go to stderr, one per line, and make the
exit status 1; a sound package exits 0. Other checkers import check_package.
"""
import posixpath
import sys
import zipfile
import xml.dom.minidom

CT = "http://schemas.openxmlformats.org/package/2006/content-types"
REL = "http://schemas.openxmlformats.org/package/2006/relationships"
XML_EXTENSIONS = (".xml", ".rels", ".vml")


def rels_source_folder(rels_name):
    """The folder that targets in a .rels part are relative to."""
    folder = posixpath.dirname(posixpath.dirname(rels_name))
    return folder


def check_package(path):
    problems = []
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        doms = {}
        for name in sorted(names):
            if name.endswith("/"):
                continue
            if name.lower().endswith(XML_EXTENSIONS):
                try:
                    doms[name] = xml.dom.minidom.parseString(package.read(name))
                except Exception as error:  # any parser error is a finding
                    problems.append(f"{name}: not well-formed: {error}")
        types = doms.get("[Content_Types].xml")
        if types is None:
            problems.append("[Content_Types].xml is missing")
            return problems
        defaults = {d.getAttribute("Extension").lower()
                    for d in types.getElementsByTagNameNS(CT, "Default")}
        overrides = set()
        for o in types.getElementsByTagNameNS(CT, "Override"):
            part = o.getAttribute("PartName").lstrip("/")
            overrides.add(part)
            if part not in names:
                problems.append(f"[Content_Types].xml: override for missing part /{part}")
        for name in names:
            if name.endswith("/") or name == "[Content_Types].xml":
                continue
            base = posixpath.basename(name)
            extension = base.rsplit(".", 1)[1].lower() if "." in base else ""
            if name not in overrides and extension not in defaults:
                problems.append(f"{name}: no content type")
        for name, dom in doms.items():
            if not name.endswith(".rels"):
                continue
            seen = set()
            folder = rels_source_folder(name)
            for r in dom.getElementsByTagNameNS(REL, "Relationship"):
                rid = r.getAttribute("Id")
                if rid in seen:
                    problems.append(f"{name}: relationship id {rid} repeats")
                seen.add(rid)
                if r.getAttribute("TargetMode") == "External":
                    continue
                target = r.getAttribute("Target")
                if target.startswith("/"):
                    resolved = target.lstrip("/")
                else:
                    resolved = posixpath.normpath(posixpath.join(folder, target))
                if resolved not in names:
                    problems.append(f"{name}: {rid} points at missing part {resolved}")
    return problems


def open_with_reader(path):
    lower = path.lower()
    try:
        if lower.endswith(".xlsx"):
            import openpyxl
            openpyxl.load_workbook(path).close()
        elif lower.endswith(".docx"):
            import docx
            docx.Document(path)
        elif lower.endswith(".pptx"):
            try:
                import pptx
            except ImportError:
                return []
            pptx.Presentation(path)
    except Exception as error:
        return [f"{path}: the reader refuses it: {error!r}"]
    return []


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = argv[1]
    try:
        problems = check_package(path)
    except zipfile.BadZipFile as error:
        problems = [f"{path}: not a ZIP archive: {error}"]
    if not problems and "--open" in argv[2:]:
        problems = open_with_reader(path)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    import warnings
    warnings.simplefilter("ignore")
    sys.exit(main(sys.argv))
