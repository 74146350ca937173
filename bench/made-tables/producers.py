"""Sets a drawn table as a PDF through one producer.

Each maker takes the table and a work folder and leaves NAME.pdf there.
"""

import html
import os
import random
import shutil
import subprocess

import tables

FACES = {
    "sans": ["Liberation Sans", "DejaVu Sans", "Carlito"],
    "serif": ["Liberation Serif", "DejaVu Serif", "Caladea"],
    "mono": ["Liberation Mono", "DejaVu Sans Mono"],
}

PRODUCERS = ["calc", "writer", "chromium", "latex", "reportlab", "enscript", "a2ps"]


def _rng(table, what):
    return random.Random("%s-%s-%s-%s" % (table["seed"], table["id"], table["producer"], what))


def _face(table):
    return _rng(table, "face").choice(FACES[table["style"]["face"]])


def _width_pt(text, size, mono=False):
    return tables.text_width(text, size, mono)


def _run(cmd, cwd, timeout=180):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], (r.stderr or r.stdout)[-400:]))


def soffice(files, work, profile, target="pdf", infilter=None):
    cmd = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore"]
    if infilter:
        cmd.append("--infilter=" + infilter)
    _run(cmd + ["--convert-to", target, "--outdir", work] + files, work, timeout=600)


# The namespaces of a flat OpenDocument file (Calc's .fods, Writer's .fodt).
_ODF_NAMESPACES = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                   'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
                   'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                   'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
                   'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
                   'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')


# ---------------------------------------------------------------- Calc

def _fods(table, widths_cm, face, size):
    ns = _ODF_NAMESPACES
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document %s office:version="1.2" '
           'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">' % ns,
           '<office:font-face-decls><style:font-face style:name="F" svg:font-family="&apos;%s&apos;"/>'
           '</office:font-face-decls>' % html.escape(face), '<office:automatic-styles>']
    for j, w in enumerate(widths_cm):
        out.append('<style:style style:name="co%d" style:family="table-column">'
                   '<style:table-column-properties style:column-width="%.3fcm"/></style:style>' % (j, w))
    aligns = {"left": "start", "right": "end", "center": "center"}
    for j, col in enumerate(table["columns"]):
        for bold in (0, 1):
            out.append('<style:style style:name="ce%d_%d" style:family="table-cell">'
                       '<style:table-cell-properties style:vertical-align="bottom"%s/>'
                       '<style:paragraph-properties fo:text-align="%s"/>'
                       '<style:text-properties style:font-name="F" fo:font-size="%spt"%s/></style:style>'
                       % (j, bold, ' fo:border-bottom="0.5pt solid #000000"' if bold and table["style"]["rules"]
                          else "", aligns[col["align"]], size, ' fo:font-weight="bold"' if bold else ""))
    out.append('</office:automatic-styles><office:body><office:spreadsheet><table:table table:name="Sheet1">')
    for j in range(len(widths_cm)):
        out.append('<table:table-column table:style-name="co%d"/>' % j)
    if table["title"]:
        out.append('<table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p>'
                   '</table:table-cell></table:table-row><table:table-row><table:table-cell/></table:table-row>'
                   % html.escape(table["title"]))
    for i, row in enumerate(table["rows"]):
        out.append("<table:table-row>")
        for j, c in enumerate(row):
            style = "ce%d_%d" % (j, 1 if i == 0 else 0)
            if c["text"]:
                out.append('<table:table-cell table:style-name="%s" office:value-type="string"><text:p>%s</text:p>'
                           '</table:table-cell>' % (style, html.escape(c["text"])))
            else:
                out.append('<table:table-cell table:style-name="%s"/>' % style)
        out.append("</table:table-row>")
    out.append("</table:table></office:spreadsheet></office:body></office:document>")
    return "\n".join(out)


def _column_widths_pt(table, size, mono, extra):
    widths = []
    for j in range(len(table["columns"])):
        w = max(_width_pt(r[j]["text"], size * (1.1 if i == 0 else 1.0), mono) for i, r in enumerate(table["rows"]))
        widths.append(w + extra)
    return widths


def write_calc(table, work, name):
    """Cells typed as text into Calc with their alignment; columns as wide as
    their longest text plus the table's gap."""
    face, size = _face(table), table["style"]["size"]
    widths = _column_widths_pt(table, size, table["style"]["face"] == "mono", 5 + table["style"]["gap"])
    with open(os.path.join(work, name + ".fods"), "w", encoding="utf-8") as f:
        f.write(_fods(table, [w / 72 * 2.54 for w in widths], face, size))
    return name + ".fods"


# ---------------------------------------------------------------- HTML

def _html(table, browser):
    st = table["style"]
    rng = _rng(table, "html")
    face, size = _face(table), st["size"]
    pad = st["gap"] / 2.0
    css = ["@page { size: A4; margin: 2cm; }",
           "body { font-family: '%s'; font-size: %spt; }" % (face, size),
           "table { border-collapse: collapse; }",
           "td, th { padding: 1pt %.1fpt; font-weight: normal; white-space: nowrap; }" % pad]
    if st["rules"]:
        css.append("th { border-bottom: 0.6pt solid black; }")
    if rng.random() < 0.3:
        css.append("th { font-weight: bold; }")
    if browser and rng.random() < 0.2:
        css.append("td, th { border: 0.5pt solid #888; }")
    # A browser's statement floats the currency sign to the left of its cell.
    floated = set()
    for j, col in enumerate(table["columns"]):
        p = col.get("style", {})
        if (browser and col["kind"] == "amount" and p.get("cur") and p.get("curpos") == "pre" and p.get("curblank")
                and p.get("neg") != "()" and rng.random() < 0.5):
            floated.add(j)
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>%s</style></head><body>' % "\n".join(css)]
    if table["title"]:
        out.append("<p>%s</p>" % html.escape(table["title"]))
    if browser:
        out.append("<table>")
    else:
        out.append('<table cellspacing="0" cellpadding="%d">' % max(0, round(pad)))
    # Writer sizes a table's columns by its own guess and wraps what does not
    # fit; the widths of the text keep each cell on one line.
    widths = _column_widths_pt(table, size, st["face"] == "mono", 2 * pad + 6)
    for i, row in enumerate(table["rows"]):
        out.append("<tr>")
        for j, c in enumerate(row):
            tag = "th" if i == 0 else "td"
            width = ' width="%d"' % round(widths[j] / 0.75) if i == 0 and not browser else ""
            al = table["columns"][j]["align"]
            text = html.escape(c["text"])
            if st.get("big_sign") and i > 0 and c["text"][:1] in ("-", "\u2212") and c["value"] != "text":
                text = '<span style="font-size:%spt">%s</span>%s' % (size + 2, text[0], text[1:])
            if browser and j in floated and i > 0 and table["columns"][j]["style"]["cur"] in c["text"]:
                sign, _, rest = c["text"].partition(table["columns"][j]["style"]["cur"])
                out.append('<td style="text-align:right; min-width:%.0fpt"><span style="float:left">%s</span>%s</td>'
                           % (widths[j] + 12, html.escape(sign + table["columns"][j]["style"]["cur"]),
                              html.escape(rest.strip())))
            elif browser:
                out.append('<%s style="text-align:%s">%s</%s>' % (tag, al, text, tag))
            else:
                out.append('<%s align="%s"%s nowrap><font face="%s"><span style="font-size:%spt">%s</span></font></%s>'
                           % (tag, al, width, html.escape(face), size, text, tag))
        out.append("</tr>")
    out.append("</table></body></html>")
    return "\n".join(out)


def _fodt(table):
    """A Writer document holding the table: columns as wide as their text
    plus the gap, each cell's paragraph aligned as its column."""
    st = table["style"]
    face, size = _face(table), st["size"]
    pad = st["gap"] / 2.0
    widths = _column_widths_pt(table, size, st["face"] == "mono", 2 * pad + 4)
    ns = _ODF_NAMESPACES
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document %s office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">' % ns,
           '<office:font-face-decls><style:font-face style:name="F" svg:font-family="&apos;%s&apos;"/>'
           '</office:font-face-decls><office:automatic-styles>' % html.escape(face),
           '<style:style style:name="T" style:family="table"><style:table-properties style:width="%.2fpt" '
           'table:align="left"/></style:style>' % sum(widths)]
    for j, w in enumerate(widths):
        out.append('<style:style style:name="T.%d" style:family="table-column">'
                   '<style:table-column-properties style:column-width="%.2fpt"/></style:style>' % (j, w))
    for i, border in ((0, st["rules"]), (1, False)):
        out.append('<style:style style:name="C%d" style:family="table-cell"><style:table-cell-properties '
                   'fo:padding-left="%.1fpt" fo:padding-right="%.1fpt" fo:padding-top="1pt" fo:padding-bottom="1pt" '
                   'fo:border="none"%s/></style:style>'
                   % (i, pad, pad, ' fo:border-bottom="0.5pt solid #000000"' if border else ""))
    aligns = {"left": "start", "right": "end", "center": "center"}
    for a, v in aligns.items():
        out.append('<style:style style:name="P%s" style:family="paragraph"><style:paragraph-properties '
                   'fo:text-align="%s" fo:margin-top="0pt" fo:margin-bottom="0pt"/><style:text-properties '
                   'style:font-name="F" fo:font-size="%spt"/></style:style>' % (a, v, size))
    out.append('<style:style style:name="Big" style:family="text"><style:text-properties fo:font-size="%spt"/>'
               '</style:style>' % (size + 2))
    out.append('</office:automatic-styles><office:body><office:text>')
    if table["title"]:
        out.append('<text:p>%s</text:p>' % html.escape(table["title"]))
    out.append('<table:table table:name="T" table:style-name="T">')
    for j in range(len(widths)):
        out.append('<table:table-column table:style-name="T.%d"/>' % j)
    for i, row in enumerate(table["rows"]):
        out.append("<table:table-row>")
        for j, c in enumerate(row):
            text = html.escape(c["text"])
            if st.get("big_sign") and i > 0 and c["text"][:1] in ("-", "\u2212") and c["value"] != "text":
                text = '<text:span text:style-name="Big">%s</text:span>%s' % (text[0], text[1:])
            out.append('<table:table-cell table:style-name="C%d" office:value-type="string"><text:p '
                       'text:style-name="P%s">%s</text:p></table:table-cell>'
                       % (0 if i == 0 else 1, table["columns"][j]["align"], text))
        out.append("</table:table-row>")
    out.append("</table:table></office:text></office:body></office:document>")
    return "\n".join(out)


def write_writer(table, work, name):
    """Half the tables as HTML opened in Writer, half as Writer's own document."""
    if table["style"].get("variant") == "fodt":
        with open(os.path.join(work, name + ".fodt"), "w", encoding="utf-8") as f:
            f.write(_fodt(table))
        return name + ".fodt"
    with open(os.path.join(work, name + ".html"), "w", encoding="utf-8") as f:
        f.write(_html(table, browser=False))
    return name + ".html"


def make_chromium(table, work, name):
    src = os.path.join(work, name + ".html")
    with open(src, "w", encoding="utf-8") as f:
        f.write(_html(table, browser=True))
    profile = os.path.join(work, "chromium-" + name)
    _run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--user-data-dir=" + profile, "--no-pdf-header-footer",
          "--print-to-pdf=" + os.path.join(work, name + ".pdf"), "file://" + src], work)
    shutil.rmtree(profile, ignore_errors=True)


# ---------------------------------------------------------------- pdfLaTeX

def _tex_escape(text):
    out = []
    for ch in text:
        if ch in "%$&#_{}":
            out.append("\\" + ch)
        elif ch == "\u2212":
            out.append("$-$")
        elif ch == "\u2013":
            out.append("--")
        elif ch == "\u00a3":
            out.append("\\pounds{}")
        elif ch == "\u20ac":
            out.append("\\texteuro{}")
        elif ch == "-":
            out.append("-{}")
        else:
            out.append(ch)
    return "".join(out)


def make_latex(table, work, name):
    st = table["style"]
    rng = _rng(table, "latex")
    faces = {"sans": ["helvet", "tgheros", "lmsans"], "serif": ["lmodern", "mathptmx", "mathpazo", "charter"],
             "mono": ["lmtt"]}[st["face"]]
    if any("\u20ac" in c["text"] for r in table["rows"] for c in r):
        # Times, Charter and Helvetica's euro signs carry no Unicode name.
        faces = [f for f in faces if f not in ("mathptmx", "charter", "helvet")]
    face = rng.choice(faces)
    pre = ["\\documentclass[%dpt]{article}" % rng.choice([10, 11, 12]), "\\usepackage[T1]{fontenc}",
           "\\usepackage{textcomp}", "\\usepackage{booktabs}", "\\pagestyle{empty}"]
    if face in ("lmodern", "lmsans", "lmtt"):
        pre.append("\\usepackage{lmodern}")
    elif face == "helvet":
        pre.append("\\usepackage[scaled]{helvet}")
    else:
        pre.append("\\usepackage{%s}" % face)
    if face in ("helvet", "tgheros", "lmsans"):
        pre.append("\\renewcommand{\\familydefault}{\\sfdefault}")
    if face == "lmtt":
        pre.append("\\renewcommand{\\familydefault}{\\ttdefault}")
    sizecmd = {8: "\\footnotesize", 9: "\\small", 10: "\\normalsize", 11: "\\normalsize", 12: "\\large"}[st["size"]]
    booktabs = st["rules"] and rng.random() < 0.7
    spec = "".join({"left": "l", "right": "r", "center": "c"}[c["align"]] for c in table["columns"])
    body = ["\\begin{document}", sizecmd]
    if table["title"]:
        body.append("\\noindent %s\\par\\medskip" % _tex_escape(table["title"]))
    # The default separation (6pt a side) for most tables, some crowded or wide.
    if rng.random() < 0.5:
        body.append("\\setlength{\\tabcolsep}{%.1fpt}" % max(0.5, st["gap"] / 2.0))
    body.append("\\noindent\\begin{tabular}{%s}" % spec)
    body.append("\\toprule" if booktabs else "\\hline" if st["rules"] else "")
    for i, row in enumerate(table["rows"]):
        body.append(" & ".join(_tex_escape(c["text"]) for c in row) + " \\\\")
        if i == 0 and st["rules"]:
            body.append("\\midrule" if booktabs else "\\hline")
    body.append("\\bottomrule" if booktabs else "\\hline" if st["rules"] else "")
    body += ["\\end{tabular}", "\\end{document}"]
    with open(os.path.join(work, name + ".tex"), "w", encoding="utf-8") as f:
        f.write("\n".join(pre + body) + "\n")
    _run(["pdflatex", "-interaction=batchmode", "-halt-on-error", name + ".tex"], work)


# ---------------------------------------------------------------- ReportLab

_TTF = {
    "sans": ("LiberationSans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
    "serif": ("LiberationSerif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"),
    "mono": ("DejaVuSansMono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
    "dejavu": ("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
}


def make_reportlab(table, work, name):
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle
    from reportlab.lib.styles import getSampleStyleSheet

    st = table["style"]
    rng = _rng(table, "reportlab")
    texts = [[c["text"] for c in r] for r in table["rows"]]
    latin1 = all(all(ord(ch) < 256 or ch == "\u20ac" for ch in t) for r in texts for t in r)
    if latin1 and rng.random() < 0.5:
        font = {"sans": "Helvetica", "serif": "Times-Roman", "mono": "Courier"}[st["face"]]
    else:
        key = st["face"] if rng.random() < 0.7 else "dejavu"
        font, path = _TTF[key]
        if font not in pdfmetrics.getRegisteredFontNames():
            pdfmetrics.registerFont(TTFont(font, path))
    size = st["size"]
    pad = st["gap"] / 2.0
    cmds = [("FONT", (0, 0), (-1, -1), font, size), ("LEFTPADDING", (0, 0), (-1, -1), pad),
            ("RIGHTPADDING", (0, 0), (-1, -1), pad), ("TOPPADDING", (0, 0), (-1, -1), 1),
            ("BOTTOMPADDING", (0, 0), (-1, -1), 2)]
    for j, c in enumerate(table["columns"]):
        cmds.append(("ALIGN", (j, 0), (j, -1), {"left": "LEFT", "right": "RIGHT", "center": "CENTER"}[c["align"]]))
    if st["rules"]:
        cmds.append(("LINEBELOW", (0, 0), (-1, 0), 0.5, colors.black))
        cmds.append(("LINEBELOW", (0, -1), (-1, -1), 0.5, colors.black))
    story = []
    if table["title"]:
        story += [Paragraph(table["title"], getSampleStyleSheet()["Normal"]), Spacer(1, 8)]
    story.append(Table(texts, style=TableStyle(cmds), hAlign="LEFT"))
    SimpleDocTemplate(os.path.join(work, name + ".pdf"), pagesize=A4).build(story)


# ---------------------------------------------------------------- R

def _r_string(t):
    return '"' + t.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _r_frame(table, work, name):
    """Prints the table as an R data frame of text columns and numeric ones;
    returns the text file. The first column becomes the row names when the table says so."""
    rng = _rng(table, "r")
    rows = table["rows"]
    heads = [c["text"] for c in rows[0]]
    rownames = table["style"].get("rownames")
    cols = range(1, len(heads)) if rownames else range(len(heads))
    def value(j, c):
        if table["columns"][j]["kind"] == "rnum":
            return c["r"]
        return _r_string(c["text"])

    lines = ["options(digits = 15, scipen = 100)",
             "df <- data.frame(%s, check.names = FALSE, stringsAsFactors = FALSE)" %
             ", ".join("%s = c(%s)" % (_r_string(heads[j]), ", ".join(value(j, r[j]) for r in rows[1:]))
                       for j in cols)]
    if rownames:
        lines.append("row.names(df) <- c(%s)" % ", ".join(_r_string(r[0]["text"]) for r in rows[1:]))
    lines.append("options(width = 200)")
    lines.append("print(df, right = %s%s)" % ("TRUE" if rng.random() < 0.8 else "FALSE",
                                             "" if rownames else ", row.names = FALSE"))
    script = os.path.join(work, name + ".R")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    r = subprocess.run(["Rscript", "--vanilla", script], capture_output=True, text=True, cwd=work, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("Rscript failed: " + r.stderr[-400:])
    txt = os.path.join(work, name + ".txt")
    with open(txt, "w", encoding="latin-1") as f:
        f.write(r.stdout)
    return txt


def make_enscript(table, work, name):
    rng = _rng(table, "enscript")
    txt = _r_frame(table, work, name)
    size = table["style"]["size"]
    opts = ["-f", "Courier%d" % size]
    if rng.random() < 0.5:
        opts.append("-B")
    _run(["enscript", "-q"] + opts + ["-p", name + ".ps", os.path.basename(txt)], work)
    _run(["ps2pdf", name + ".ps", name + ".pdf"], work)


def make_a2ps(table, work, name):
    rng = _rng(table, "a2ps")
    txt = _r_frame(table, work, name)
    opts = rng.choice([[], ["-1"], ["-1", "--font-size=%dpt" % table["style"]["size"]], ["-R", "--columns=1"]])
    _run(["a2ps", "-q"] + opts + ["-o", name + ".ps", os.path.basename(txt)], work)
    _run(["ps2pdf", name + ".ps", name + ".pdf"], work)


# Makers that run one table at a time; Calc and Writer set a whole batch in
# one soffice call (see run.py).
SINGLE = {"chromium": make_chromium, "latex": make_latex, "reportlab": make_reportlab,
          "enscript": make_enscript, "a2ps": make_a2ps}
BATCH = {"calc": write_calc, "writer": write_writer}
