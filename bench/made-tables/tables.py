"""Tables drawn at random from a seed: columns of figures, notes, years,
coordinates, phone numbers and names, each cell with its truth.

A table is a dict:
    {"id": "t007", "producer": "calc", "title": "...",
     "columns": [{"kind": "amount", "align": "right", ...}],
     "rows": [[{"text": "(1,020.40)", "value": -1020.4}, ...], ...],
     "style": {...}}
The first row holds the headings. A cell's "value" is the number a sheet
should hold for a figure, or "text" for a cell that must stay text; an empty
cell has the text "" and is not scored. "percent": true marks a figure
printed with "%" (its value is the fraction, 12.5 % is 0.125).
"""

import math
import random

# Raised whenever a change makes other pages of the same seed: made PDFs of
# another version are made again.
VERSION = 6

MINUS = "\u2212"

ONE_WORD = ["Alpha", "Bravo", "Gamma", "Delta", "Echo", "Kilo", "Lima", "Oscar", "Tango", "Zulu", "Harbour",
            "Mill", "Quarry", "Orchard", "Bakery", "Ferry", "Granary", "Foundry", "Dairy", "Tannery", "Wharf",
            "Forge", "Brewery", "Kiln", "Lodge", "Abbey", "Rectory", "Smithy"]
TWO_WORDS = ["North East", "South West", "Low Country", "Far North", "Hill Top", "Old Town", "Red Bank",
             "West End", "Long Acre", "Mill Lane", "Kings Cross", "Green Park", "Upper Vale", "East Marsh",
             "High Street", "River Side", "Stone Bridge", "Clay Pits", "New Quay", "Oak Grove"]
ROW_NAMES = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
             "kilo", "lima", "mike", "november"]

AMOUNT_HEADS = ["Income", "Expenses", "Net", "Change", "Balance", "Sales", "Amount", "Budget", "Actual",
                "Cost", "Revenue", "Total", "Margin", "Paid", "Owed", "Variance"]
YEAR_HEADS = ["2023", "2024", "FY (2020)", "(2019)", "(2020)", "FY 2021"]
PERCENT_HEADS = ["Rate", "Growth", "Share", "Yield", "Ratio"]
COUNT_HEADS = ["Headcount", "Units", "Staff", "Orders", "Visits"]
NOTE_HEADS = ["Note", "Notes", "Ref", "Remark"]
YEAR_COL_HEADS = ["Year", "Since", "Opened", "Built"]
COORD_HEADS = ["Grid", "Cell", "Position", "Location"]
PHONE_HEADS = ["Phone", "Telephone", "Contact", "Line"]
NAME_HEADS = ["Branch", "Region", "Site", "Name", "Item", "Account", "Branch name"]
WORD_HEADS = ["Status", "Owner", "Manager", "Type"]
STATUS_WORDS = ["open", "closed", "pending", "Audit done", "On hold", "new", "ok", "Review", "late"]


def _group(digits, sep):
    if not sep:
        return digits
    out = []
    while len(digits) > 3:
        out.insert(0, digits[-3:])
        digits = digits[:-3]
    out.insert(0, digits)
    return sep.join(out)


def format_amount(v, p):
    """The text of v in the column style p."""
    if v == 0 and p.get("zero"):
        return p["zero"]
    dec = p["dec"]
    s = f"{abs(v):.{dec}f}"
    ip, _, fp = s.partition(".")
    body = _group(ip, p["group"]) + (p["decsep"] + fp if dec else "")
    if p.get("percent"):
        body += p["pct"]
    cur = p.get("cur")
    if cur:
        blank = " " if p["curblank"] else ""
        body = cur + blank + body if p["curpos"] == "pre" else body + blank + cur
    if v < 0:
        neg = p["neg"]
        if neg == "()":
            body = "(" + body + ")"
        elif neg == "trail":
            body = body + "-"
        else:
            body = neg + body
    return body


def _amount_style(rng, ascii_only, eu, percent=False, count=False):
    # One table keeps one convention: "1,234.50" or "1.234,50".
    if eu:
        group = rng.choice([" ", ""]) if count else rng.choice([".", ".", " ", ""])
        decsep = ","
    else:
        group = rng.choice([",", ",", ""]) if count else rng.choice([",", ",", " ", ""])
        decsep = "."
    dec = rng.choice([0, 2, 2, 2]) if not percent else rng.choice([0, 1, 1, 2])
    if group == "." and not percent:
        dec = 2  # "1.050" would read as one and a bit
    if count:
        dec = 0
    negs = ["-", "-", "()", "()", "trail", MINUS] if not ascii_only else ["-", "-", "()", "()", "trail"]
    p = {"group": group, "decsep": decsep, "dec": dec, "neg": rng.choice(negs)}
    if count:
        p["neg"] = "-"
    if percent:
        p["percent"] = True
        p["pct"] = rng.choice(["%", "%", " %"])
        p["group"] = ""
        return p
    if not count and rng.random() < 0.3:
        p["cur"] = rng.choice(["$", "\u00a3", "\u20ac"] if not ascii_only else ["$"])
        p["curpos"] = rng.choice(["pre", "pre", "post"])
        p["curblank"] = rng.random() < 0.5
    if not count and rng.random() < 0.25:
        p["zero"] = rng.choice(["-", "\u2013"] if not ascii_only else ["-"])
    # A column of bracketed whole numbers with nothing else in them is a
    # column of notes: keep amounts told apart by decimals, groups or a sign.
    if p["neg"] == "()" and dec == 0 and not p.get("cur"):
        p["dec"] = 2
    return p


def _amount_values(rng, n, p, count=False):
    lo, hi = rng.choice([(0.5, 100), (10, 99999), (100, 9999999), (1, 999999)])
    if count:
        lo, hi = rng.choice([(1, 999), (100, 99999)])
    neg_share = 0 if count else rng.choice([0.2, 0.35, 0.5])
    if not count and p["neg"] == "()" and rng.random() < 0.25:
        neg_share = 1.0  # a column of expenses, all in brackets
    values = []
    for _ in range(n):
        m = 10 ** rng.uniform(math.log10(lo), math.log10(hi))
        m = round(m, p["dec"])
        if m == 0:
            m = 1
        if p.get("zero") and rng.random() < 0.15:
            m = 0
        v = -m if rng.random() < neg_share else m
        values.append(v)
    return values


def _percent_values(rng, n, p):
    out = []
    for _ in range(n):
        v = round(rng.uniform(0.1, 120), p["dec"])
        if rng.random() < 0.35:
            v = -v
        out.append(v)
    return out


def _cell(text, value, **more):
    c = {"text": text, "value": value}
    c.update(more)
    return c


def make_column(rng, kind, n, ascii_only, used_heads, eu=False):
    def head(choices):
        left = [h for h in choices if h not in used_heads] or choices
        h = rng.choice(left)
        used_heads.add(h)
        return h

    if kind in ("amount", "count"):
        count = kind == "count"
        p = _amount_style(rng, ascii_only, eu, count=count)
        if count:
            h = head(COUNT_HEADS)
        else:
            # Statements head their amounts by year: "2023", "(2019)", "FY (2020)".
            h = head(YEAR_HEADS if rng.random() < 0.35 else AMOUNT_HEADS)
        # Some columns of changes mix whole amounts and amounts with decimals.
        mixed = not count and p["dec"] == 2 and p["group"] != "." and rng.random() < 0.15
        if mixed:
            p["mixed"] = True
        cells = []
        for v in _amount_values(rng, n, p, count):
            pc = p
            if mixed and v != 0 and abs(v) >= 1 and rng.random() < 0.5:
                # Whole, unless it is a bracketed one that would read as a note.
                if not (v < 0 and p["neg"] == "()" and abs(v) < 1000 and not p.get("cur")):
                    pc = dict(p, dec=0)
                    v = float(round(v))
            cells.append(_cell(format_amount(v, pc), float(v)))
        return {"kind": kind, "style": p}, h, cells
    if kind == "percent":
        p = _amount_style(rng, ascii_only, eu, percent=True)
        cells = [_cell(format_amount(v, p), round(v / 100, 8), percent=True) for v in _percent_values(rng, n, p)]
        return {"kind": kind, "style": p}, head(PERCENT_HEADS), cells
    if kind == "notes":
        pure = rng.random() < 0.5
        cells = []
        for _ in range(n):
            r = rng.random()
            if r < 0.2:
                t = ""
            elif pure or r < 0.6:
                t = "(%d)" % rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 2019, 2020])
            else:
                t = rng.choice(["see (%d)" % rng.randint(1, 9), "FY (2020)", "ok", "new (2019)", "(2019) note",
                                "FY (2020) only", "see (4)", "n/a"])
            cells.append(_cell(t, "text"))
        return {"kind": kind, "pure": pure}, head(NOTE_HEADS), cells
    if kind == "year":
        cells = [_cell(str(y), float(y)) for y in (rng.randint(1990, 2025) for _ in range(n))]
        return {"kind": kind}, head(YEAR_COL_HEADS), cells
    if kind == "coord":
        form = rng.choice(["grid", "grid", "pair"])
        cells = []
        for _ in range(n):
            if form == "grid":
                # Where the comma is the decimal sign a grid reference takes a blank.
                t = ("(%d, %d)" if eu else "(%d,%d)") % (rng.randint(1, 12), rng.randint(1, 12))
            elif eu:
                t = ("(%.2f; %.2f)" % (rng.uniform(-60, 60), rng.uniform(-20, 20))).replace(".", ",")
            else:
                t = "(%.2f, %.2f)" % (rng.uniform(-60, 60), rng.uniform(-20, 20))
                if not ascii_only and rng.random() < 0.2:
                    t = t.replace("-", MINUS)
            cells.append(_cell(t, "text"))
        return {"kind": kind}, head(COORD_HEADS), cells
    if kind == "phone":
        form = rng.choice(["intl", "paren", "short", "spaced"])
        cells = []
        for _ in range(n):
            if form == "intl":
                t = "+44 %d %04d %04d" % (rng.randint(20, 29), rng.randint(0, 9999), rng.randint(0, 9999))
            elif form == "paren":
                t = "(0%d) %d" % (rng.randint(10, 99), rng.randint(1000, 9999))
            elif form == "short":
                t = "555-%04d" % rng.randint(0, 9999)
            else:
                t = "0%d %d %04d" % (rng.randint(20, 99), rng.randint(100, 999), rng.randint(0, 9999))
            cells.append(_cell(t, "text"))
        return {"kind": kind}, head(PHONE_HEADS), cells
    if kind == "rnum":
        # A numeric column R formats itself: a common count of decimals, "-"
        # for negatives, NA for what is missing.
        dec = rng.choice([0, 1, 2])
        lo, hi = rng.choice([(0.5, 100), (10, 99999), (1000, 9999999)])
        cells = []
        for i in range(n):
            if rng.random() < 0.12:
                cells.append(_cell("NA", "text", r="NA"))
                continue
            v = round(10 ** rng.uniform(math.log10(lo), math.log10(hi)), dec)
            if dec and i == 0:  # one figure shows every decimal, so R prints them all
                v = math.floor(v) + (0.5 if dec == 1 else 0.25)
            if rng.random() < 0.35:
                v = -v
            cells.append(_cell("%.*f" % (dec, v), float(v), r="%.*f" % (dec, v)))
        return {"kind": kind, "dec": dec}, head(AMOUNT_HEADS + COUNT_HEADS), cells
    if kind == "words":
        cells = [_cell(rng.choice(STATUS_WORDS), "text") for _ in range(n)]
        return {"kind": kind}, head(WORD_HEADS), cells
    if kind == "names":
        form = rng.choice(["one", "two", "mixed"])
        pool = ONE_WORD if form == "one" else TWO_WORDS if form == "two" else ONE_WORD + TWO_WORDS
        names = rng.sample(pool, min(n, len(pool)))
        while len(names) < n:
            names.append(rng.choice(pool))
        return {"kind": kind}, head(NAME_HEADS), [_cell(t, "text") for t in names]
    raise ValueError(kind)


FIGURE_KINDS = ["amount", "amount", "amount", "amount", "percent", "count", "notes", "notes", "year", "coord",
                "phone", "words", "names"]

# Producers whose pages carry only Latin-1 text in a fixed-pitch face.
ASCII_PRODUCERS = {"enscript", "a2ps"}


def text_width(text, size, mono=False):
    """A generous estimate of the width of text set in size points."""
    if mono:
        return len(text) * 0.6 * size
    w = 0.0
    for ch in text:
        if ch.isdigit():
            w += 0.56
        elif ch.isupper():
            w += 0.74
        elif ch.islower():
            w += 0.56
        elif ch == " ":
            w += 0.3
        elif ch in "%":
            w += 0.9
        elif ch in "$\u00a3\u20ac\u2212\u2013":
            w += 0.62
        else:
            w += 0.36
    return w * size * 1.08


def _fit(rng, heads, body, ascii_only, cols):
    style = {
        "size": rng.choice([8, 9, 10, 10, 11, 12]),
        "face": rng.choice(["sans", "sans", "serif", "serif", "mono"]),
        "gap": rng.choice([3, 4, 6, 10, 18, 30]),  # points between columns, a blank or more
        "rules": rng.random() < 0.5,
        "title": rng.random() < 0.6,
    }

    def width():
        if ascii_only:  # R's print, one blank between columns, within 78 characters
            return sum(max(len(h), max(len(c["text"]) for c in b)) + 1 for h, b in zip(heads, body)) / 78.0 * 460
        mono = style["face"] == "mono"
        return sum(max(text_width(t, style["size"] * 1.1, mono) for t in [h] + [c["text"] for c in b])
                   + style["gap"] + 8 for h, b in zip(heads, body))

    while width() > 440:
        if not ascii_only and style["size"] > 8:
            style["size"] -= 1
        elif not ascii_only and style["gap"] > 6:
            style["gap"] //= 2
        else:
            for x in (heads, body, cols):
                x.pop()
    return style


def make_table(seed, index, producer):
    rng = random.Random("%s-%d-%s" % (seed, index, producer))
    ascii_only = producer in ASCII_PRODUCERS
    n_rows = rng.randint(4, 10)
    n_cols = rng.randint(3, 7)
    used = set()
    cols, heads, body = [], [], []
    eu = rng.random() < 0.3
    first = make_column(rng, "names", n_rows, ascii_only, used)
    kinds = FIGURE_KINDS + ["rnum", "rnum", "rnum"] if ascii_only else FIGURE_KINDS
    for col in [first] + [make_column(rng, rng.choice(kinds), n_rows, ascii_only, used, eu)
                          for _ in range(n_cols - 1)]:
        info, h, cells = col
        cols.append(info)
        heads.append(h)
        body.append(cells)
    # The table fits the page: a smaller face, narrower gaps, then fewer columns.
    style = _fit(rng, heads, body, ascii_only, cols)
    style["decimal_comma"] = eu
    # A heading that is a year reads as a number; one in brackets, "FY (2020)"
    # and words stay text.
    head_row = []
    for h in heads:
        head_row.append(_cell(h, float(h) if h.isdigit() else "text"))
    rows = [head_row] + [[body[j][i] for j in range(len(cols))] for i in range(n_rows)]
    for c in cols:
        if c["kind"] in ("amount", "count", "percent", "year"):
            c["align"] = rng.choice(["right"] * 6 + ["left", "center"])
        elif c["kind"] == "notes":
            c["align"] = rng.choice(["left", "left", "right", "center"])
        else:
            c["align"] = rng.choice(["left"] * 5 + ["right"])
    cols[0]["align"] = "left"
    # R prints a frame's row names first, under no heading.
    if ascii_only and rng.random() < 0.5:
        style["rownames"] = True
        names = rng.sample(ROW_NAMES, n_rows)
        rows[0][0] = _cell("", "text")
        for i in range(n_rows):
            rows[i + 1][0] = _cell(names[i], "text")
    # Some signs set larger than their digits, as a word processor's user does.
    style["big_sign"] = rng.random() < 0.15
    if producer == "writer":
        style["variant"] = rng.choice(["html", "fodt"])
    return {"id": "t%03d" % index, "version": VERSION, "producer": producer, "seed": seed,
            "title": "Table %d. %s" % (index, rng.choice(["Results", "Branches", "Statement", "Summary", "Ledger"]))
            if style["title"] else "",
            "columns": cols, "rows": rows, "style": style}
