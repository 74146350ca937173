#!/usr/bin/python3
"""Checks a .docx package and prints its paragraphs' text, one per line.

Every part must be well-formed XML and have a content type; relationship ids
are unique within their part and every internal target exists; the children
of w:rPr, w:pPr, w:sectPr, w:settings, w:tblPr, w:tcPr and the border lists come
in schema order; every table row spans as many grid columns as w:tblGrid has,
vertically merged cells continue a merge above them, and every cell ends with a
paragraph; w:body holds
only block-level content and ends with its one w:sectPr; a w:t whose text
begins or ends with a blank carries xml:space="preserve"; and python-docx opens
the package and reads its first section. Problems go to stderr and make the exit status 1.
"""
import posixpath
import sys
import zipfile
import xml.dom.minidom

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
XML_NS = "http://www.w3.org/XML/1998/namespace"

RPR = """rStyle rFonts b bCs i iCs caps smallCaps strike dstrike outline shadow emboss imprint
noProof snapToGrid vanish webHidden color spacing w kern position sz szCs highlight u effect
bdr shd fitText vertAlign rtl cs em lang eastAsianLayout specVanish oMath rPrChange""".split()
PPR = """pStyle keepNext keepLines pageBreakBefore framePr widowControl numPr suppressLineNumbers
pBdr shd tabs suppressAutoHyphens kinsoku wordWrap overflowPunct topLinePunct autoSpaceDE
autoSpaceDN bidi adjustRightInd snapToGrid spacing ind contextualSpacing mirrorIndents
suppressOverlap jc textDirection textAlignment textboxTightWrap outlineLvl divId cnfStyle rPr
sectPr pPrChange""".split()
SECTPR = """headerReference footerReference footnotePr endnotePr type pgSz pgMar paperSrc
pgBorders lnNumType pgNumType cols formProt vAlign noEndnote titlePg textDirection bidi
rtlGutter docGrid printerSettings sectPrChange""".split()
SETTINGS = """writeProtection view zoom removePersonalInformation removeDateAndTime
doNotDisplayPageBoundaries displayBackgroundShape printPostScriptOverText
printFractionalCharacterWidth printFormsData embedTrueTypeFonts embedSystemFonts saveSubsetFonts
saveFormsData mirrorMargins alignBordersAndEdges bordersDoNotSurroundHeader
bordersDoNotSurroundFooter gutterAtTop hideSpellingErrors hideGrammaticalErrors
activeWritingStyle proofState formsDesign attachedTemplate linkStyles stylePaneFormatFilter
stylePaneSortMethod documentType mailMerge revisionView trackRevisions doNotTrackMoves
doNotTrackFormatting documentProtection autoFormatOverride styleLockTheme styleLockQFSet
defaultTabStop autoHyphenation consecutiveHyphenLimit hyphenationZone doNotHyphenateCaps
showEnvelope summaryLength clickAndTypeStyle defaultTableStyle evenAndOddHeaders
bookFoldRevPrinting bookFoldPrinting bookFoldPrintingSheets drawingGridHorizontalSpacing
drawingGridVerticalSpacing displayHorizontalDrawingGridEvery displayVerticalDrawingGridEvery
doNotUseMarginsForDrawingGridOrigin drawingGridHorizontalOrigin drawingGridVerticalOrigin
doNotShadeFormData noPunctuationKerning characterSpacingControl printTwoOnOne
strictFirstAndLastChars noLineBreaksAfter noLineBreaksBefore savePreviewPicture
doNotValidateAgainstSchema saveInvalidXml ignoreMixedContent alwaysShowPlaceholderText
doNotDemarcateInvalidXml saveXmlDataOnly useXSLTWhenSaving saveThroughXslt showXMLTags
alwaysMergeEmptyNamespace updateFields hdrShapeDefaults footnotePr endnotePr compat docVars
rsids attachedSchema themeFontLang clrSchemeMapping doNotIncludeSubdocsInStats
doNotAutoCompressPictures forceUpgrade captions readModeInkLockDown smartTagType shapeDefaults
doNotEmbedSmartTags decimalSymbol listSeparator""".split()
TBLPR = """tblStyle tblpPr tblOverlap bidiVisual tblStyleRowBandSize tblStyleColBandSize tblW jc
tblCellSpacing tblInd tblBorders shd tblLayout tblCellMar tblLook tblCaption tblDescription
tblPrChange""".split()
TCPR = """cnfStyle tcW gridSpan hMerge vMerge tcBorders shd noWrap tcMar textDirection tcFitText
vAlign hideMark headers cellIns cellDel cellMerge tcPrChange""".split()
TBL_BORDERS = "top left start bottom right end insideH insideV".split()
TC_BORDERS = "top left start bottom right end insideH insideV tl2br tr2bl".split()
ORDERS = {"rPr": RPR, "pPr": PPR, "sectPr": SECTPR, "settings": SETTINGS, "tblPr": TBLPR, "tcPr": TCPR,
          "tblBorders": TBL_BORDERS, "tcBorders": TC_BORDERS}
# Block-level content and the range marks that may stand between blocks.
BODY = set("""p tbl sdt customXml altChunk bookmarkStart bookmarkEnd proofErr permStart permEnd
commentRangeStart commentRangeEnd moveFromRangeStart moveFromRangeEnd moveToRangeStart
moveToRangeEnd customXmlInsRangeStart customXmlInsRangeEnd customXmlDelRangeStart
customXmlDelRangeEnd customXmlMoveFromRangeStart customXmlMoveFromRangeEnd
customXmlMoveToRangeStart customXmlMoveToRangeEnd ins del moveFrom moveTo""".split())


def check_order(dom, part, problems):
    for name, order in ORDERS.items():
        for element in dom.getElementsByTagNameNS(W, name):
            ranks = []
            for child in element.childNodes:
                if child.nodeType != child.ELEMENT_NODE or child.namespaceURI != W:
                    continue
                if child.localName not in order:
                    problems.append(f"{part}: w:{child.localName} is no child of w:{name}")
                    continue
                ranks.append((order.index(child.localName), child.localName))
            for (a, an), (b, bn) in zip(ranks, ranks[1:]):
                # headerReference and footerReference may interleave.
                if b < a and not {an, bn} <= {"headerReference", "footerReference"}:
                    problems.append(f"{part}: w:{bn} after w:{an} in w:{name}")


def check_body(dom, part, problems):
    for body in dom.getElementsByTagNameNS(W, "body"):
        children = [c for c in body.childNodes if c.nodeType == c.ELEMENT_NODE]
        for index, child in enumerate(children):
            if child.namespaceURI != W:
                continue
            if child.localName == "sectPr":
                if index != len(children) - 1:
                    problems.append(f"{part}: w:sectPr is not the last child of w:body")
            elif child.localName not in BODY:
                problems.append(f"{part}: w:{child.localName} is no child of w:body")
        if not children or children[-1].namespaceURI != W or children[-1].localName != "sectPr":
            problems.append(f"{part}: w:body does not end with w:sectPr")


def children(element, name=None):
    return [c for c in element.childNodes if c.nodeType == c.ELEMENT_NODE and c.namespaceURI == W
            and (name is None or c.localName == name)]


def check_tables(dom, part, problems):
    for index, tbl in enumerate(dom.getElementsByTagNameNS(W, "tbl")):
        where = f"{part}: table {index + 1}"
        grids = children(tbl, "tblGrid")
        columns = len(children(grids[0], "gridCol")) if grids else 0
        if columns == 0:
            problems.append(f"{where} has no grid columns")
        above = {}  # grid column -> whether a vMerge could continue there
        for r, tr in enumerate(children(tbl, "tr")):
            column = 0
            starts = {}
            cells = children(tr, "tc")
            if not cells:
                problems.append(f"{where} row {r + 1} has no cell")
            for tc in cells:
                span, merge = 1, None
                for tcpr in children(tc, "tcPr"):
                    for g in children(tcpr, "gridSpan"):
                        span = int(g.getAttributeNS(W, "val") or 1)
                    for v in children(tcpr, "vMerge"):
                        merge = v.getAttributeNS(W, "val") or "continue"
                if span < 1:
                    problems.append(f"{where} row {r + 1}: gridSpan {span}")
                if merge == "continue" and above.get(column) != span:
                    problems.append(f"{where} row {r + 1} column {column + 1}: vMerge continues nothing")
                starts[column] = span if merge in ("restart", "continue") else None
                column += span
                blocks = children(tc)
                if not blocks or blocks[-1].localName != "p":
                    problems.append(f"{where} row {r + 1}: a cell does not end with a paragraph")
            if column != columns:
                problems.append(f"{where} row {r + 1} spans {column} grid columns of {columns}")
            above = starts


XML_BLANKS = " \t\r\n"


def check_text(dom, part, problems):
    for t in dom.getElementsByTagNameNS(W, "t"):
        text = "".join(n.data for n in t.childNodes if n.nodeType == n.TEXT_NODE)
        # Only XML's own blanks are dropped by a reader; a no-break space is text.
        if text and (text[0] in XML_BLANKS or text[-1] in XML_BLANKS):
            if t.getAttributeNS(XML_NS, "space") != "preserve":
                problems.append(f"{part}: w:t {text!r} lacks xml:space=\"preserve\"")


def main(path):
    problems = []
    with zipfile.ZipFile(path) as package:
        names = set(package.namelist())
        doms = {}
        for name in sorted(names):
            data = package.read(name)
            if name.endswith(".xml") or name.endswith(".rels"):
                try:
                    doms[name] = xml.dom.minidom.parseString(data)
                except Exception as error:  # noqa: BLE001 - any parse failure is a problem
                    problems.append(f"{name}: not well-formed: {error}")
        types = doms.get("[Content_Types].xml")
        if types is None:
            problems.append("[Content_Types].xml missing")
        else:
            defaults = {e.getAttribute("Extension").lower(): e.getAttribute("ContentType")
                        for e in types.getElementsByTagName("Default")}
            overrides = {e.getAttribute("PartName"): e.getAttribute("ContentType")
                         for e in types.getElementsByTagName("Override")}
            for part in overrides:
                if part.lstrip("/") not in names:
                    problems.append(f"override for a missing part {part}")
            for name in names:
                if name == "[Content_Types].xml" or name.endswith("/"):
                    continue
                ext = name.rsplit(".", 1)[-1].lower() if "." in name else ""
                if "/" + name not in overrides and ext not in defaults:
                    problems.append(f"{name}: no content type")
            for ext in ("jpg", "jpeg"):
                if ext in defaults and defaults[ext] != "image/jpeg":
                    problems.append(f"content type of .{ext} is {defaults[ext]}")
        for name, dom in doms.items():
            if not name.endswith(".rels"):
                continue
            base = posixpath.dirname(posixpath.dirname(name))
            ids = set()
            for rel in dom.getElementsByTagName("Relationship"):
                rid = rel.getAttribute("Id")
                if rid in ids:
                    problems.append(f"{name}: relationship id {rid} repeats")
                ids.add(rid)
                if rel.getAttribute("TargetMode") == "External":
                    continue
                target = posixpath.normpath(posixpath.join(base, rel.getAttribute("Target")))
                if target not in names:
                    problems.append(f"{name}: {rid} points at missing {target}")
        for name, dom in doms.items():
            if name.startswith("word/"):
                check_order(dom, name, problems)
                check_body(dom, name, problems)
                check_text(dom, name, problems)
                check_tables(dom, name, problems)
    try:
        import docx
        document = docx.Document(path)
        for paragraph in document.paragraphs:
            print(paragraph.text)
        document.styles["Table Grid"]
        document.sections[0].page_width
    except Exception as error:  # noqa: BLE001
        problems.append(f"python-docx: {type(error).__name__}: {error}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
