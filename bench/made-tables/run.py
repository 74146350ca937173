#!/usr/bin/python3
"""Tables made by seed through many producers, converted to .xlsx by
paperlane-cli and matched cell by cell to their truth.

    bench/made-tables/run.py --seed 7 --cli build/bin/paperlane-cli --out /tmp/mt7
        [--base OTHER_CLI] [--producers calc,latex] [--tables 40] [-j 4] [--make-only] [--json FILE]

See README.md beside this file.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import producers  # noqa: E402
import score  # noqa: E402
import tables  # noqa: E402


def plan(seed, count, names):
    return [tables.make_table(seed, i, names[i % len(names)]) for i in range(count)]


def _cached(made, table):
    base = os.path.join(made, table["id"] + "-" + table["producer"])
    if not (os.path.exists(base + ".pdf") and os.path.exists(base + ".json")):
        return False
    with open(base + ".json", encoding="utf-8") as f:
        return json.load(f) == table


def make(todo, made, jobs, log):
    """Sets every table of todo as made/NAME.pdf with its truth in NAME.json."""
    work_root = tempfile.mkdtemp(prefix="made-tables-")
    lock = threading.Lock()  # ReportLab keeps global state
    failures = []

    def keep(table, pdf):
        name = table["id"] + "-" + table["producer"]
        shutil.copy(pdf, os.path.join(made, name + ".pdf"))
        with open(os.path.join(made, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(table, f, indent=1, ensure_ascii=False)

    def single(table):
        name = table["id"] + "-" + table["producer"]
        work = os.path.join(work_root, name)
        os.makedirs(work)
        try:
            if table["producer"] == "reportlab":
                with lock:
                    producers.SINGLE["reportlab"](table, work, name)
            else:
                producers.SINGLE[table["producer"]](table, work, name)
            keep(table, os.path.join(work, name + ".pdf"))
        except Exception as e:  # a producer that fails loses its table, not the run
            failures.append("%s: %s" % (name, e))

    def batch(producer, group):
        work = os.path.join(work_root, producer + "-%d" % id(group))
        os.makedirs(work)
        files = [producers.BATCH[producer](t, work, t["id"] + "-" + producer) for t in group]
        try:
            # HTML opens in Writer itself, not in its web view.
            html = [f for f in files if f.endswith(".html")]
            if html:
                producers.soffice(html, work, os.path.join(work, "profile"), infilter="HTML (StarWriter)")
            rest = [f for f in files if not f.endswith(".html")]
            if rest:
                producers.soffice(rest, work, os.path.join(work, "profile"))
        except Exception as e:
            failures.append("%s: %s" % (producer, e))
        for t in group:
            pdf = os.path.join(work, t["id"] + "-" + producer + ".pdf")
            if os.path.exists(pdf):
                keep(t, pdf)
            else:
                failures.append("%s-%s: no PDF" % (t["id"], producer))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = []
        for producer in producers.BATCH:
            group = [t for t in todo if t["producer"] == producer]
            # One soffice a few tables at a time, so that the batches run side by side.
            for k in range(0, len(group), 4):
                futures.append(pool.submit(batch, producer, group[k:k + 4]))
        for t in todo:
            if t["producer"] in producers.SINGLE:
                futures.append(pool.submit(single, t))
        for f in futures:
            f.result()
    shutil.rmtree(work_root, ignore_errors=True)
    for line in failures:
        log("not made: " + line)


def convert(cli, pdfs, outdir, jobs):
    """Each PDF to outdir/NAME.xlsx, in a few runs of the cli side by side."""
    if os.path.isdir(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)
    chunks = [pdfs[k::jobs] for k in range(jobs) if pdfs[k::jobs]]

    def run(chunk):
        subprocess.run([cli, "-f", "xlsx", "-t", "1", "-o", outdir] + chunk, capture_output=True, timeout=1800)

    with concurrent.futures.ThreadPoolExecutor(len(chunks)) as pool:
        list(pool.map(run, chunks))


def score_all(todo, made, xlsx_dir):
    recs = []
    for t in todo:
        name = t["id"] + "-" + t["producer"]
        if not os.path.exists(os.path.join(made, name + ".pdf")):
            continue
        path = os.path.join(xlsx_dir, name + ".xlsx")
        sheet = score.read_xlsx(path) if os.path.exists(path) else []
        recs += score.score_table(t, sheet)
    return recs


def shown(x):
    if x is None:
        return "nothing"
    if score.is_number(x):
        return repr(x)
    return json.dumps(x, ensure_ascii=False)


def truth_shown(r):
    return "%s [%s]" % (json.dumps(r["truth"], ensure_ascii=False),
                        "text" if r["value"] == "text" else "%g" % r["value"])


def summary(recs, names):
    lines = ["%-10s %6s %6s %6s %6s" % ("producer", "cells", "exact", "text", "WRONG")]
    tot = [0, 0, 0, 0]
    for p in names:
        rs = [r for r in recs if r["producer"] == p]
        if not rs:
            continue
        row = [len(rs)] + [sum(1 for r in rs if r["verdict"] == v) for v in ("exact", "text", "WRONG")]
        tot = [a + b for a, b in zip(tot, row)]
        lines.append("%-10s %6d %6d %6d %6d" % ((p,) + tuple(row)))
    lines.append("%-10s %6d %6d %6d %6d" % (("all",) + tuple(tot)))
    return lines


def kinds(recs):
    """Verdicts by the kind of cell, and how the bracketed amounts fared."""
    lines = ["%-10s %6s %6s %6s %6s" % ("kind", "cells", "exact", "text", "WRONG")]
    for k in ["heading", "names", "amount", "rnum", "count", "percent", "year", "notes", "coord", "phone", "words"]:
        rs = [r for r in recs if r["kind"] == k]
        if rs:
            lines.append("%-10s %6d %6d %6d %6d" % ((k, len(rs)) + tuple(
                sum(1 for r in rs if r["verdict"] == v) for v in ("exact", "text", "WRONG"))))
    br = [r for r in recs if r["kind"] in ("amount", "percent") and r["truth"].startswith("(")]
    neg = sum(1 for r in br if r["verdict"] == "exact")
    lines.append("bracketed amounts: %d, negative %d, as text %d, WRONG %d" % (
        len(br), neg, sum(1 for r in br if r["verdict"] == "text"), sum(1 for r in br if r["verdict"] == "WRONG")))
    return lines


def wrong_line(r, other=None):
    line = "%-16s r%-2d c%d %-12s %-28s -> %-24s %s" % (
        r["table"], r["row"], r["col"], json.dumps(r["head"], ensure_ascii=False)[:12], truth_shown(r),
        shown(r["got"]), r["why"])
    if other is not None:
        line += "   (base: %s)" % ("WRONG too" if other["verdict"] == "WRONG" else other["verdict"])
    return line


def show(name, made, results, seed, out):
    pdf = os.path.join(made, name + ".pdf")
    if not os.path.exists(pdf):
        print("no table %s" % name)
        return
    print("\n======== %s: the page" % name)
    print(subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout.rstrip())
    with open(os.path.join(made, name + ".json"), encoding="utf-8") as f:
        table = json.load(f)
    print("\n======== truth (style %s)" % json.dumps(table["style"]))
    for row in table["rows"]:
        print(" | ".join("%s [%s]" % (c["text"], "text" if c["value"] == "text" else "%g" % c["value"])
                         for c in row))
    for tag in results:
        path = os.path.join(out, "xlsx-%d-%s" % (seed, tag), name + ".xlsx")
        print("\n======== %s workbook" % tag)
        for row in (score.read_xlsx(path) if os.path.exists(path) else []):
            print(" | ".join("%s:%s" % (c, shown(v)) for c, (v, _) in sorted(row.items())))
        print("\n======== %s verdicts" % tag)
        for r in results[tag]:
            if r["table"] == name:
                print("r%-2d c%d %-30s -> %-24s %s %s" % (r["row"], r["col"], truth_shown(r), shown(r["got"]),
                                                       r["verdict"], r["why"]))


NEEDS = {"calc": ["soffice"], "writer": ["soffice"], "chromium": ["chromium"], "latex": ["pdflatex"],
         "reportlab": [], "enscript": ["Rscript", "enscript", "ps2pdf"], "a2ps": ["Rscript", "a2ps", "ps2pdf"]}


def missing_tools(names):
    missing = sorted({tool for p in names for tool in NEEDS[p] if not shutil.which(tool)})
    if "reportlab" in names:
        try:
            import reportlab  # noqa: F401
        except ImportError:
            missing.append("the reportlab module")
    return missing


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--cli", help="paperlane-cli to score")
    ap.add_argument("--base", help="a second paperlane-cli to compare with")
    ap.add_argument("--out", required=True, help="folder for the made PDFs (kept by seed) and the workbooks")
    ap.add_argument("--producers", default=",".join(producers.PRODUCERS),
                    help="comma-separated, of: " + ",".join(producers.PRODUCERS))
    ap.add_argument("--tables", type=int, default=40)
    ap.add_argument("-j", "--jobs", type=int, default=4)
    ap.add_argument("--make-only", action="store_true", help="make the PDFs and stop")
    ap.add_argument("--json", help="write every scored cell here")
    ap.add_argument("--show", metavar="TABLE", help="print one table (e.g. t005-enscript): its page's text, "
                    "its truth, the workbook's rows and its verdicts")
    args = ap.parse_args()

    names = [p for p in args.producers.split(",") if p]
    for p in names:
        if p not in producers.PRODUCERS:
            ap.error("unknown producer %s" % p)
    missing = missing_tools(names)
    if missing:
        ap.error("not found: %s (run with /usr/bin/python3, or leave those producers out with --producers)"
                 % ", ".join(missing))
    made = os.path.join(args.out, "seed-%d" % args.seed)
    os.makedirs(made, exist_ok=True)
    log = lambda s: print(s, file=sys.stderr)  # noqa: E731

    todo = plan(args.seed, args.tables, names)
    fresh = [t for t in todo if not _cached(made, t)]
    t0 = time.time()
    if fresh:
        make(fresh, made, args.jobs, log)
        log("made %d tables in %.0f s (%d kept from before)" % (len(fresh), time.time() - t0, len(todo) - len(fresh)))
    else:
        log("all %d tables kept from before" % len(todo))
    if args.make_only:
        return 0
    if not args.cli:
        ap.error("--cli is needed to convert")
    pdfs = [os.path.join(made, t["id"] + "-" + t["producer"] + ".pdf") for t in todo]
    pdfs = [p for p in pdfs if os.path.exists(p)]

    runs = [("cli", args.cli)] + ([("base", args.base)] if args.base else [])
    results = {}
    for tag, cli in runs:
        outdir = os.path.join(args.out, "xlsx-%d-%s" % (args.seed, tag))
        t0 = time.time()
        convert(os.path.abspath(cli), pdfs, outdir, args.jobs)
        log("%s: converted %d PDFs in %.0f s" % (tag, len(pdfs), time.time() - t0))
        results[tag] = score_all(todo, made, outdir)

    print("seed %d, %d tables, %s" % (args.seed, len(pdfs), ", ".join(names)))
    for tag, cli in runs:
        print("\n%s (%s)" % (tag, cli))
        print("\n".join(summary(results[tag], names)))
        print("\n".join(kinds(results[tag])))
    key = lambda r: (r["table"], r["row"], r["col"])  # noqa: E731
    base = {key(r): r for r in results.get("base", [])}
    wrong = [r for r in results["cli"] if r["verdict"] == "WRONG"]
    if base:
        newly = sum(1 for r in wrong if base.get(key(r), {}).get("verdict") != "WRONG")
        mended_n = sum(1 for r in results["base"] if r["verdict"] == "WRONG") - (len(wrong) - newly)
        print("\nWRONG in cli only: %d; WRONG in base only: %d" % (newly, mended_n))
    print("\nWRONG cells of cli (%d):" % len(wrong))
    for r in wrong:
        print(wrong_line(r, base.get(key(r)) if base else None))
    if base:
        mended = [r for r in results["base"] if r["verdict"] == "WRONG"
                  and next((c for c in results["cli"] if key(c) == key(r)), {}).get("verdict") != "WRONG"]
        print("\nWRONG in base only (%d):" % len(mended))
        for r in mended:
            print(wrong_line(r))
    if args.show:
        show(args.show, made, results, args.seed, args.out)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
