#!/usr/bin/python3
"""The ICDAR 2013 table set through paperlane-cli -f docx, scored with the
competition's cell-adjacency measure.

    /usr/bin/python3 bench/docx-icdar.py [-v]

Every PDF of the set is converted to .docx; python-docx opens each package
and every w:tbl of its document part is read back (tables in the flow and
tables floating in text boxes alike), its page taken from the page bookmark
before it and its cells placed on the grid by their gridSpan and vMerge. The
scoring is that of bench/excel-icdar.py, whose routines are used here: for
every true table of *-str.xml the pairs of a non-empty cell and its nearest
non-empty neighbour to the right and below, texts compared alphanumerically,
against the same pairs of the Word tables of the table's page restricted to
the table's region, each cell of a Word table counted for one true table of
its page only. Precision, recall and F1 are pooled over all documents and
printed beside other tools' figures on the same measure, for all true tables
and for those drawn with ruling lines (as bench/table-detection-icdar.py
counts them, whose conversion with the ruling-line dump is used here). The
Word tables come from ruling lines alone: the Word output makes no table from
text alignment.
-v prints each true table's relations: correct, found, true.
Environment: BUILD_DIR (default build), CORPUS (default ../shared/corpus).
"""
import glob
import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


icdar = load("excel_icdar", "excel-icdar.py")  # the scoring
detection = load("table_detection_icdar", "table-detection-icdar.py")  # ruled tables, the conversion

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
OTHERS = [("camelot (text alignment)", 0.80), ("tabula-java (guessed areas)", 0.64),
          ("tabula-java (ruling lines alone)", 0.36), ("camelot (ruling lines)", 0.26)]


def table_cells(tbl):
    """(row0, row1, col0, col1, text) of a w:tbl: gridSpan widens a cell, a
    vMerge continuation lengthens the cell above it."""
    cells, open_at = [], {}
    for r, tr in enumerate(tbl.findall(W + "tr")):
        column = 0
        for tc in tr.findall(W + "tc"):
            span, merge = 1, None
            pr = tc.find(W + "tcPr")
            if pr is not None:
                g = pr.find(W + "gridSpan")
                if g is not None:
                    span = int(g.get(W + "val", "1"))
                v = pr.find(W + "vMerge")
                if v is not None:
                    merge = v.get(W + "val", "continue")
            text = " ".join("".join(t.text or "" for t in p.iter(W + "t")) for p in tc.iter(W + "p"))
            if merge == "continue" and column in open_at:
                index = open_at[column]
                r0, _, c0, c1, t = cells[index]
                cells[index] = (r0, r, c0, c1, t)
            else:
                cells.append((r, r, column, column + span - 1, text))
                if merge == "restart":
                    open_at[column] = len(cells) - 1
                else:
                    open_at.pop(column, None)
            column += span
    return cells


def word_tables(path):
    """{page: [cells of each w:tbl on it]} of a .docx."""
    import docx
    body = docx.Document(path).element.body
    pages, page = {}, 0
    for element in body.iter(W + "bookmarkStart", W + "tbl"):
        if element.tag == W + "bookmarkStart":
            name = element.get(W + "name", "")
            if name.isdigit():
                page = int(name)
        elif not any(a.tag == W + "tc" for a in element.iterancestors()):
            pages.setdefault(page, []).append(table_cells(element))
    return pages


def assign(found_pages, truth, words_of, pdf):
    """{(page, index of a Word table on it): indexes of the true tables it is
    scored against}. A Word table counts for the true tables of its page that
    hold its cells (words inside the true table's box), but each cell for one
    of them only: the table holding most cells first; of equals, one not yet
    given a Word table, then the higher on the page; a further table counts
    when most of the cells it holds are not counted yet. Without this, a page
    with two tables sharing words (the same headings, numbers) scored each
    Word table against both."""
    owner, taken = {}, set()
    for page, found in found_pages.items():
        mine = [i for i, t in enumerate(truth) if t[0] == page]
        if not mine:
            continue
        if page not in words_of:
            words_of[page] = icdar.page_words(pdf, page)
        words, height = words_of[page]
        rank = {i: r for r, i in enumerate(sorted(mine, key=lambda i: -truth[i][1][3]))}  # top first
        for k, table in enumerate(found):
            held = {i: {id(c) for c in icdar.inside(table, words, height, truth[i][1])} for i in mine}
            counted, chosen = set(), set()
            for i in sorted(mine, key=lambda i: (-len(held[i]), i in taken, rank[i])):
                if held[i] and len(held[i] - counted) * 2 > len(held[i]):
                    chosen.add(i)
                    counted |= held[i]
            owner[(page, k)] = chosen
            taken |= chosen
    return owner


def main():
    verbose = "-v" in sys.argv[1:]
    pdfs = sorted(glob.glob(os.path.join(icdar.ICDAR, "competition-dataset-*", "*.pdf")))
    if not pdfs:
        print(f"no PDFs under {icdar.ICDAR}", file=sys.stderr)
        return 1
    pooled = {"all": [0, 0, 0], "ruled": [0, 0, 0]}  # correct, detected, true
    counts = {"all": 0, "ruled": 0}
    unread = tables = 0
    with tempfile.TemporaryDirectory() as work:
        for pdf in pdfs:
            name = os.path.splitext(os.path.basename(pdf))[0]
            _, lines = detection.detect(pdf, work)
            try:
                found_pages = word_tables(os.path.join(work, name + ".docx"))
            except Exception:  # noqa: BLE001 - a missing or unreadable package scores nothing
                found_pages, unread = {}, unread + 1
            tables += sum(len(t) for t in found_pages.values())
            words_of = {}
            truth = icdar.true_tables(pdf[:-4] + "-str.xml")
            owner = assign(found_pages, truth, words_of, pdf)
            for index, (page, box, cells) in enumerate(truth):
                if page not in words_of:
                    words_of[page] = icdar.page_words(pdf, page)
                words, height = words_of[page]
                expected = icdar.relations(cells)
                found = sum((icdar.relations(icdar.inside(t, words, height, box))
                             for k, t in enumerate(found_pages.get(page, [])) if index in owner.get((page, k), ())),
                            icdar.collections.Counter())
                figures = (sum((expected & found).values()), sum(found.values()), sum(expected.values()))
                ruled = detection.is_ruled(box, lines[page])
                if verbose:
                    print(f"  {name:10s} table {index:2d} page {page:2d} {'ruled' if ruled else 'other':5s}"
                          f"  correct {figures[0]:4d}  found {figures[1]:4d}  true {figures[2]:4d}")
                for kind in ("all", "ruled") if ruled else ("all",):
                    counts[kind] += 1
                    pooled[kind] = [a + b for a, b in zip(pooled[kind], figures)]
    print(f"ICDAR 2013 cell adjacency through .docx, {len(pdfs)} documents ({tables} Word tables"
          + (f", {unread} packages unreadable" if unread else "") + "), relations pooled:")
    for kind, label in (("all", "all tables"), ("ruled", "ruled tables")):
        correct, detected, truth = pooled[kind]
        precision = correct / detected if detected else 0.0
        recall = correct / truth if truth else 0.0
        f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
        print(f"  paperlane, {label} ({counts[kind]:3d})  precision {precision:.3f}  recall {recall:.3f}  F1 {f1:.3f}")
    print("  other tools over all tables:")
    for tool, figure in OTHERS:
        print(f"    {tool:33s} F1 {figure:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
