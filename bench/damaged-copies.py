#!/usr/bin/env python3
"""Damaged copies of the corpus's PDFs through two builds of paperlane-cli and
two peer readers.

    bench/damaged-copies.py NEW_CLI BASE_CLI [--corpus DIR] [--files 60]
                            [--per-file 5] [--seed 90] [--jobs 3] [--out DIR]

Picks --files small PDFs (at most 20 pages, not encrypted) under the corpus
with the seed, makes --per-file damaged copies of each (a damage of
tests/support/pdf_damage.py chosen with the seed for each), and converts every
copy to .txt with both builds (one worker each), and reads it with
`mutool draw -F txt` and `pdftotext`. Then, for each copy:

  - its words under each reader (letters and digits, as many times as they
    stand);
  - lost: words of the undamaged file's text (the same build's) that the
    copy's text lacks, when they are over 1 % of them and at least three;
  - said: the build wrote something on stderr beyond progress and the output
    line (a note, a warning, a failure).

Prints the figures (copies with text under each reader, copies where the new
build gives fewer words than the base, copies that lose text without a
word) and every copy behind the last two; exits 1 when there are any.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
import pdf_damage  # noqa: E402

PROGRESS = re.compile(r": page \d+ of \d+$| -> ")


def words(text):
    return re.findall(r"[^\W_]+", text)


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace")
    m = re.search(r"^Pages:\s+(\d+)", info.stdout, re.M)
    encrypted = re.search(r"^Encrypted:\s+yes", info.stdout, re.M)
    return int(m.group(1)) if m and not encrypted else -1


def convert(cli, pdf, timeout=300):
    out = tempfile.mkdtemp(prefix="damaged-copy-")
    try:
        run = subprocess.run([cli, "-f", "txt", "-t", "1", "-o", out, pdf], capture_output=True, text=True,
                             errors="replace", timeout=timeout)
        status, err = run.returncode, run.stderr
    except subprocess.TimeoutExpired:
        status, err = -9, "timed out"
    text = ""
    for name in os.listdir(out):
        if name.endswith(".txt"):
            with open(os.path.join(out, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
    shutil.rmtree(out, ignore_errors=True)
    said = [line for line in err.splitlines() if line.strip() and not PROGRESS.search(line)]
    return status, words(text), said


def peer(command, timeout=300):
    try:
        run = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=timeout)
        return words(run.stdout)
    except subprocess.TimeoutExpired:
        return []


def lost_words(original, copy):
    missing = collections.Counter(original) - collections.Counter(copy)
    count = sum(missing.values())
    return count if count >= 3 and count > 0.01 * len(original) else 0


def corpus_files(corpus, count, rng):
    candidates = []
    for root, _, names in os.walk(corpus):
        if "/hostile" in root or "/heavy" in root:
            continue
        for name in names:
            if name.lower().endswith(".pdf"):
                candidates.append(os.path.join(root, name))
    candidates.sort()
    rng.shuffle(candidates)
    chosen = []
    for pdf in candidates:
        if len(chosen) == count:
            break
        if os.path.getsize(pdf) < 8 << 20 and 0 < pages_of(pdf) <= 20:
            chosen.append(pdf)
    return chosen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("new_cli")
    parser.add_argument("base_cli")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(HERE), "..", "shared", "corpus"))
    parser.add_argument("--files", type=int, default=60)
    parser.add_argument("--per-file", type=int, default=5)
    parser.add_argument("--seed", type=int, default=90)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--out", help="keep the copies in this folder")
    parser.add_argument("--list", action="store_true", help="print the figures of every copy")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    files = corpus_files(os.path.abspath(args.corpus), args.files, rng)
    folder = args.out or tempfile.mkdtemp(prefix="damaged-copies-")
    os.makedirs(folder, exist_ok=True)
    kinds = sorted(pdf_damage.DAMAGES)
    copies = []  # (copy path, source, kind)
    for index, pdf in enumerate(files):
        data = open(pdf, "rb").read()
        made = 0
        for attempt in range(40):
            if made == args.per_file:
                break
            kind = rng.choice(kinds)
            seed = rng.randrange(1 << 30)
            copy = pdf_damage.damaged(data, kind, seed)
            if copy is None or copy == data:
                continue
            path = os.path.join(folder, f"{index:02d}-{kind}-{seed}.pdf")
            with open(path, "wb") as f:
                f.write(copy)
            copies.append((path, pdf, kind))
            made += 1

    def originals(pdf):
        return convert(args.new_cli, pdf)[1], convert(args.base_cli, pdf)[1]

    def one(item):
        path, source, kind = item
        return (item, convert(args.new_cli, path), convert(args.base_cli, path),
                peer(["mutool", "draw", "-F", "txt", "-o", "-", path]), peer(["pdftotext", path, "-"]))

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        undamaged = dict(zip(files, pool.map(originals, files)))
        results = list(pool.map(one, copies))

    with_text = collections.Counter()
    fewer, silent = [], []
    for (path, source, kind), new, base, mutool, pdftotext in results:
        name = os.path.basename(path)
        if args.list:
            lost = lost_words(undamaged[source][0], new[1])
            print(f"{name:40s} words new {len(new[1]):6d} base {len(base[1]):6d} mutool {len(mutool):6d} "
                  f"pdftotext {len(pdftotext):6d} exit {new[0]} lost {lost} said {len(new[2])}"
                  + (f": {new[2][0][-150:]}" if new[2] else ""))
        for reader, found in (("new", new[1]), ("base", base[1]), ("mutool", mutool), ("pdftotext", pdftotext)):
            with_text[reader] += bool(found)
        if len(new[1]) < len(base[1]):
            fewer.append(f"{name} ({os.path.relpath(source, args.corpus)}): {len(new[1])} words, base "
                         f"{len(base[1])}")
        lost = lost_words(undamaged[source][0], new[1])
        if lost and not new[2]:
            silent.append(f"{name} ({os.path.relpath(source, args.corpus)}): {lost} of "
                          f"{len(undamaged[source][0])} words lost, exit {new[0]}, nothing said")
    base_silent = sum(1 for (path, source, _), _, base, _, _ in results
                      if lost_words(undamaged[source][1], base[1]) and not base[2])
    print(f"{len(copies)} copies of {len(files)} files, seed {args.seed}, in {folder}")
    print("copies with text: " + ", ".join(f"{r} {with_text[r]}" for r in ("new", "base", "mutool", "pdftotext")))
    print(f"copies that lose text without a word: new {len(silent)}, base {base_silent}")
    print(f"copies where the new build gives fewer words than the base: {len(fewer)}")
    for line in fewer:
        print("  fewer:", line)
    for line in silent:
        print("  silent:", line)
    if not args.out:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if fewer or silent else 0


if __name__ == "__main__":
    sys.exit(main())
