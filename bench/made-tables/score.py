"""Matches the cells of a converted workbook to a table's truth.

Rows are matched in the truth's order by their content (figures by value,
texts by their words), each truth column to the sheet column that holds most
of its cells, and each cell judged:
    exact    a figure written as the number it prints (a text cell: the same text)
    text     a figure kept as the same text
    WRONG    anything else, with why: value changed, sign flipped, note made
             a number, joined with a neighbour, split, lost.
"""

import re
import sys
import xml.etree.ElementTree as ET
import zipfile

DASHES = str.maketrans({"\u2212": "-", "\u2013": "-", "\u2014": "-", "\u00a0": " ", "\u2009": " ", "\u202f": " ",
                        "\u2007": " "})


def norm(s):
    return " ".join(s.translate(DASHES).split())


def squash(s):
    return "".join(s.translate(DASHES).split())


def is_number(x):
    return isinstance(x, (int, float)) and not isinstance(x, bool)


def eq(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def digits(s):
    return re.sub(r"\D", "", s).strip("0")


def number_digits(x):
    return digits(("%.10f" % abs(x)))


# ---------------------------------------------------------------- reading

def read_xlsx(path):
    """Every non-empty row of every sheet, in order: a list of dicts
    column -> (value, number format). A workbook the reader cannot open
    (a cell whose number is no number) reads as no rows: its cells are
    lost."""
    try:
        import openpyxl
    except ImportError:
        return _read_xlsx_xml(path)
    try:
        wb = openpyxl.load_workbook(path, data_only=True)
    except Exception as e:
        print("unreadable workbook %s: %s" % (path, e), file=sys.stderr)
        return []
    rows = []
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            cells = {}
            for c in row:
                v = c.value
                if v is None or (isinstance(v, str) and not v.strip()):
                    continue
                if not is_number(v) and not isinstance(v, str):
                    v = str(v)
                cells[c.column] = (v, c.number_format or "")
            if cells:
                rows.append(cells)
    return rows


def _read_xlsx_xml(path):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    z = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
            shared.append("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
    formats = {}
    xfs = []
    if "xl/styles.xml" in z.namelist():
        st = ET.fromstring(z.read("xl/styles.xml"))
        for nf in st.iter("{%s}numFmt" % ns["m"]):
            formats[int(nf.get("numFmtId"))] = nf.get("formatCode")
        cellxfs = st.find("m:cellXfs", ns)
        if cellxfs is not None:
            for xf in cellxfs.findall("m:xf", ns):
                fid = int(xf.get("numFmtId", "0"))
                xfs.append(formats.get(fid, {9: "0%", 10: "0.00%"}.get(fid, "General")))
    sheets = sorted((n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)),
                    key=lambda n: int(re.findall(r"\d+", n)[-1]))
    rows = []
    for name in sheets:
        for row in ET.fromstring(z.read(name)).iter("{%s}row" % ns["m"]):
            cells = {}
            for c in row.findall("m:c", ns):
                col = 0
                for ch in re.match(r"[A-Z]+", c.get("r")).group(0):
                    col = col * 26 + ord(ch) - 64
                t = c.get("t")
                v = c.find("m:v", ns)
                if t == "inlineStr":
                    val = "".join(x.text or "" for x in c.iter("{%s}t" % ns["m"]))
                elif v is None:
                    continue
                elif t == "s":
                    val = shared[int(v.text)]
                elif t in ("str", "e"):
                    val = v.text or ""
                elif t == "b":
                    val = v.text
                else:
                    val = float(v.text)
                    if val.is_integer():
                        val = int(val)
                if isinstance(val, str) and not val.strip():
                    continue
                s = int(c.get("s", "0"))
                cells[col] = (val, xfs[s] if s < len(xfs) else "General")
            if cells:
                rows.append(cells)
    return rows


# ---------------------------------------------------------------- matching

def quality(t, x):
    """How well sheet value x stands for truth cell t: 3 the same, 2 the same
    figure read otherwise (sign, scale), 1 alike (part of, holds, same
    digits), 0 not at all."""
    text = t["text"]
    if not text or x is None:
        return 0
    v = t["value"]
    if is_number(x):
        if v != "text":
            if eq(x, v):
                return 3
            if eq(abs(x), abs(v)) or eq(abs(x), abs(v) * 100) or eq(abs(x) * 100, abs(v)):
                return 2
        d = digits(text)
        return 1 if d and d == number_digits(x) else 0
    a, b = squash(text), squash(x)
    if a == b:
        return 3
    if a in b or (len(b) >= 2 and b in a):
        return 1
    return 0


def _row_score(truth_row, sheet_row):
    s = 0
    for t in truth_row:
        best = max((quality(t, x) for x, _ in sheet_row.values()), default=0)
        s += best
    return s


def align_rows(truth, sheet):
    """Pairs truth rows with sheet rows, in order, for the most likeness."""
    n, m = len(truth), len(sheet)
    score = [[_row_score(truth[i], sheet[r]) for r in range(m)] for i in range(n)]
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for r in range(m - 1, -1, -1):
            take = score[i][r] + best[i + 1][r + 1] if score[i][r] >= 2 else -1
            best[i][r] = max(take, best[i + 1][r], best[i][r + 1])
    pairs, i, r = {}, 0, 0
    while i < n and r < m:
        if score[i][r] >= 2 and best[i][r] == score[i][r] + best[i + 1][r + 1]:
            pairs[i] = r
            i, r = i + 1, r + 1
        elif best[i][r] == best[i + 1][r]:
            i += 1
        else:
            r += 1
    return pairs


def map_columns(truth, sheet, pairs):
    ncols = len(truth[0])
    mapping = []
    prev = 0
    for j in range(ncols):
        counts = {}
        for i, r in pairs.items():
            for c, (x, _) in sheet[r].items():
                q = quality(truth[i][j], x)
                if q:
                    counts[c] = counts.get(c, 0) + q
        if counts:
            top = max(counts.values())
            c = min((c for c in counts if counts[c] == top), key=lambda c: (c < prev, abs(c - prev - 1)))
        else:
            c = None
        mapping.append(c)
        if c is not None:
            prev = c
    return mapping


def judge(t, x, fmt, row):
    """(verdict, why) of truth cell t written as x."""
    v = t["value"]
    if x is None:
        return "WRONG", "lost"
    if is_number(x):
        if v == "text":
            return "WRONG", "text made a number" if not re.search(r"\(\d+\)", t["text"]) else "note made a number"
        if eq(x, v):
            return "exact", ""
        if t.get("percent") and eq(x, v * 100):
            return "WRONG", "percent read as a plain number"
        if v != 0 and eq(x, -v):
            lone = any(isinstance(y, str) and norm(y) in ("-", "+") for y, _ in row.values())
            return "WRONG", "split: sign in a cell of its own" if lone else "sign flipped"
        d, dx = digits(t["text"]), number_digits(x)
        if d and d != dx and d in dx:
            return "WRONG", "joined into one number"
        return "WRONG", "value changed"
    a, b = squash(t["text"]), squash(x)
    if a == b:
        return ("text", "") if v != "text" else ("exact", "")
    if a in b:
        return "WRONG", "joined"
    if b in a:
        return "WRONG", "split"
    return "WRONG", "text changed"


def score_table(table, sheet):
    """One record per non-empty truth cell."""
    truth = table["rows"]
    pairs = align_rows(truth, sheet)
    mapping = map_columns(truth, sheet, pairs)
    out = []
    for i, trow in enumerate(truth):
        for j, t in enumerate(trow):
            if not t["text"]:
                continue
            rec = {"table": table["id"] + "-" + table["producer"], "producer": table["producer"], "row": i,
                   "col": j, "head": truth[0][j]["text"], "truth": t["text"], "value": t["value"],
                   "kind": table["columns"][j]["kind"] if i else "heading"}
            if i not in pairs:
                rec.update(verdict="WRONG", why="row not found", got=None)
                out.append(rec)
                continue
            srow = sheet[pairs[i]]
            c = mapping[j]
            cell = srow.get(c) if c is not None else None
            if cell is None or quality(t, cell[0]) < 3:
                # The cell may stand a column off: take the row's best likeness.
                cands = [(quality(t, x), -abs(cc - (c or 0)), cc) for cc, (x, _) in srow.items()]
                cands = [k for k in cands if k[0] > 0]
                if cands:
                    q, _, cc = max(cands)
                    if cell is None or q > quality(t, cell[0]):
                        cell = srow[cc]
            x, fmt = cell if cell else (None, "")
            if x is None or (quality(t, x) == 0 and not is_number(x)):
                # Not the cell: its part may stand with a neighbour's.
                parts = set(norm(t["text"]).split())
                joined = [y for y, _ in srow.values() if isinstance(y, str) and parts & set(norm(y).split())]
                if joined:
                    x = joined[0]
                    verdict, why = "WRONG", "split and joined"
                else:
                    verdict, why = "WRONG", "lost"
            else:
                verdict, why = judge(t, x, fmt, srow)
            rec.update(verdict=verdict, why=why, got=x, format=fmt)
            out.append(rec)
    return out
