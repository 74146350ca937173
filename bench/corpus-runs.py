#!/usr/bin/python3
"""Every PDF of the corpus through paperlane-cli in txt, docx and png, beside
pdftotext, pdftoppm and mutool on the same files in the same run, each run
under a per-file time limit.

    /usr/bin/python3 bench/corpus-runs.py [FOLDER...]

For each tool and format it prints how many files converted (for the peers:
and how many of those gave only blank text or blank images; for
paperlane-cli: how many converted some pages and named the cause for the
others), failed (for paperlane-cli: failed naming a cause, and failed without
one), crashed (killed by a signal) or were stopped by the limit, the slowest file, the peak memory
of one run (maximum resident set, from /usr/bin/time) and the file it was
reached on. Every .docx paperlane-cli writes goes through
tests/word/docx_check.py (which opens it in python-docx too); one it finds
fault with counts as an invalid package. Then the files a peer converts and
paperlane-cli fails or does not finish, and every crash, stop, invalid
package and failure without a cause.

Page images are made at DPI dots per inch; pdftoppm and mutool draw the same
pages. mutool extracts text with `mutool draw -F txt`. A file that pdfinfo
cannot open without a password gets PASSWORD (the corpus's encrypted samples
use "openpassword") in every tool.

Environment: BUILD_DIR (default build), CORPUS (default ../shared/corpus,
read when no FOLDER is given), LIMIT seconds per file and run (default 120),
THREADS page workers of paperlane-cli (default 1), DPI (default 144),
PNG_PAGES pages drawn as images, "all" or a count from the first (default
all), PASSWORD (default openpassword), TOOLS (default
"paperlane pdftotext pdftoppm mutool"), FORMATS formats of paperlane-cli,
any of "txt docx png xlsx csv pptx html" (default "txt docx png").
"""
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_DIR = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
CLI = os.path.join(BUILD_DIR, "bin", "paperlane-cli")
CORPUS = os.environ.get("CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))
LIMIT = float(os.environ.get("LIMIT", "120"))
THREADS = os.environ.get("THREADS", "1")
DPI = os.environ.get("DPI", "144")
PNG_PAGES = os.environ.get("PNG_PAGES", "all")
PASSWORD = os.environ.get("PASSWORD", "openpassword")
TOOLS = os.environ.get("TOOLS", "paperlane pdftotext pdftoppm mutool").split()
FORMATS = os.environ.get("FORMATS", "txt docx png").split()
DOCX_CHECK = os.path.join(ROOT, "tests", "word", "docx_check.py")

# A paperlane-cli failure line that names pages, or a file that cannot be
# opened, but no cause.
BARE_PAGE_FAILURE = re.compile(r"(pages could not be converted|The PDF document cannot be opened)\.\s*$")

Run = collections.namedtuple("Run", "outcome seconds peak_kb message")


def pdf_files(folders):
    files = []
    for folder in folders:
        for base, _, names in os.walk(folder):
            files += [os.path.join(base, n) for n in names if n.lower().endswith(".pdf")]
    return sorted(files)


def needs_password(path):
    run = subprocess.run(["pdfinfo", path], capture_output=True, text=True, errors="replace")
    return run.returncode != 0 and "password" in run.stderr.lower()


def timed(command, out_dir):
    """Runs command under /usr/bin/time in its own process group; kills the
    group at the limit. Gives (status, signal, seconds, peak KB, stderr)."""
    time_file = os.path.join(out_dir, ".time")
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M %x", "-o", time_file, *command],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               cwd=out_dir, start_new_session=True)
    try:
        _, err = process.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None, None, LIMIT, 0, ""
    seconds = time.monotonic() - start
    status, killed_by, peak = process.returncode, None, 0
    try:
        lines = open(time_file).read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        match = re.match(r"Command terminated by signal (\d+)", line)
        if match:
            killed_by = int(match.group(1))
        match = re.match(r"(\d+) (-?\d+)$", line)
        if match:
            peak, status = int(match.group(1)), int(match.group(2))
    return status, killed_by, seconds, peak, err.decode("utf-8", "replace")


def classify_ours(status, killed_by, err, out):
    if status is None:
        return "stopped by the limit", ""
    if killed_by is not None or status < 0 or status > 1:
        return "crashed", f"signal {killed_by}" if killed_by else f"exit {status}"
    if status == 0:
        return "converted", ""
    # Warnings about pages come first; the file's result is its last line.
    lines = [l for l in err.splitlines() if l.startswith("paperlane-cli: ")]
    if not lines or any(BARE_PAGE_FAILURE.search(l) for l in lines):
        return "failed without a cause", (lines or ["(no message)"])[-1]
    match = re.search(r"(\d+) of (\d+) pages could not be converted", lines[-1])
    if match and int(match.group(1)) < int(match.group(2)):
        return "converted in part", lines[-1]
    return "failed with a cause", lines[-1]


def package_problem(out):
    """The first problem docx_check.py finds in a .docx of out, or ""."""
    for name in sorted(os.listdir(out)):
        if name.endswith(".docx"):
            run = subprocess.run(["/usr/bin/python3", DOCX_CHECK, os.path.join(out, name)],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
            if run.returncode != 0:
                return (run.stderr.strip().splitlines() or ["(no message)"])[0][:200]
    return ""


def blank_output(out):
    """True when the tool wrote nothing to see: text files with only blanks,
    images of one colour, or no file at all."""
    names = [n for n in os.listdir(out) if not n.startswith(".")]
    for name in names:
        path = os.path.join(out, name)
        if name.endswith(".txt"):
            with open(path, "rb") as text:
                if text.read().strip():
                    return False
        elif name.endswith(".png"):
            try:
                from PIL import Image
                with Image.open(path) as image:
                    low, high = image.convert("L").getextrema()
                if low != high:
                    return False
            except Exception:
                return False
    return True


def classify_peer(status, killed_by, err, out):
    if status is None:
        return "stopped by the limit", ""
    if killed_by is not None or status < 0 or status >= 128:
        return "crashed", f"signal {killed_by}" if killed_by else f"exit {status}"
    if status == 0:
        return ("converted, empty", "") if blank_output(out) else ("converted", "")
    return "failed", (err.strip().splitlines() or [""])[-1][:200]


def page_count(path, password):
    command = ["pdfinfo"] + (["-upw", password] if password else []) + [path]
    run = subprocess.run(command, capture_output=True, text=True, errors="replace")
    match = re.search(r"^Pages:\s+(\d+)", run.stdout, re.M)
    return int(match.group(1)) if match else 0


def commands(path, password, out):
    """(tool, format) -> command line, for the tools asked for."""
    last = None
    if PNG_PAGES != "all":
        last = int(PNG_PAGES)
    pages = page_count(path, password)
    cmds = {}
    if "paperlane" in TOOLS:
        base = [CLI, "-t", THREADS, "-o", out] + (["--password", password] if password else [])
        for fmt in FORMATS:
            if fmt != "png":
                cmds[("paperlane-cli", fmt)] = base + ["-f", fmt, path]
        if "png" in FORMATS:
            png_range = ["-p", f"1-{last}"] if last and pages > last else []
            cmds[("paperlane-cli", "png")] = base + ["-f", "png", "--set", f"image.dpi={DPI}", *png_range, path]
    pw = ["-upw", password] if password else []
    if "pdftotext" in TOOLS:
        cmds[("pdftotext", "txt")] = ["pdftotext", *pw, path, os.path.join(out, "pdftotext.txt")]
    if "pdftoppm" in TOOLS:
        limit = ["-l", str(last)] if last else []
        cmds[("pdftoppm", "png")] = ["pdftoppm", *pw, "-png", "-r", DPI, *limit, path, os.path.join(out, "ppm")]
    if "mutool" in TOOLS:
        mpw = ["-p", password] if password else []
        page_list = [f"1-{last}"] if last else []
        cmds[("mutool", "txt")] = ["mutool", "draw", "-q", *mpw, "-F", "txt", "-o",
                                   os.path.join(out, "mutool.txt"), path, *page_list]
        cmds[("mutool", "png")] = ["mutool", "draw", "-q", *mpw, "-r", DPI, "-o",
                                   os.path.join(out, "mutool%d.png"), path, *page_list]
    return cmds


def main():
    folders = sys.argv[1:] or [CORPUS]
    if "paperlane" in TOOLS and not os.access(CLI, os.X_OK):
        print(f"{CLI} not found: build first", file=sys.stderr)
        return 1
    for tool in ("pdfinfo", "pdftotext", "pdftoppm", "mutool"):
        if not shutil.which(tool):
            print(f"{tool} not found (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 1
    files = pdf_files(folders)
    if not files:
        print("no PDF files in", " ".join(folders), file=sys.stderr)
        return 1
    results = collections.defaultdict(dict)  # (tool, format) -> path -> Run
    started = time.monotonic()
    for index, path in enumerate(files, 1):
        password = PASSWORD if needs_password(path) else None
        with tempfile.TemporaryDirectory(prefix="paperlane-corpus-") as out:
            for key, command in commands(path, password, out).items():
                status, killed_by, seconds, peak, err = timed(command, out)
                classify = classify_ours if key[0] == "paperlane-cli" else classify_peer
                outcome, message = classify(status, killed_by, err, out)
                if key == ("paperlane-cli", "docx") and outcome in ("converted", "converted in part"):
                    problem = package_problem(out)
                    if problem:
                        outcome, message = "invalid package", problem
                results[key][path] = Run(outcome, seconds, peak, message)
                # Clear the outputs between tools, keeping the folder.
                for name in os.listdir(out):
                    target = os.path.join(out, name)
                    shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
        print(f"\r{index}/{len(files)} files", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)

    def short(path):
        return os.path.relpath(path, os.path.commonpath(folders) if len(folders) > 1 else folders[0])

    print(f"{len(files)} PDF files of {', '.join(folders)}; limit {LIMIT:.0f} s per file and run; "
          f"images at {DPI} dpi, pages {PNG_PAGES}; paperlane-cli on {THREADS} worker(s); "
          f"{os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}; {time.monotonic() - started:.0f} s in all")
    outcomes = ["converted", "converted, empty", "converted in part", "failed with a cause",
                "failed without a cause", "failed", "invalid package", "crashed", "stopped by the limit"]
    print(f"{'tool':14} {'format':6} " + " ".join(f"{o[:18]:>18}" for o in outcomes) +
          f" {'seconds':>8} {'slowest s':>9} {'peak MB':>8}  peak on")
    for key in sorted(results):
        runs = results[key]
        counts = collections.Counter(r.outcome for r in runs.values())
        peak_path = max(runs, key=lambda p: runs[p].peak_kb)
        slowest = max(r.seconds for r in runs.values())
        total = sum(r.seconds for r in runs.values())
        print(f"{key[0]:14} {key[1]:6} " + " ".join(f"{counts.get(o, 0):>18}" for o in outcomes) +
              f" {total:>8.1f} {slowest:>9.1f} {runs[peak_path].peak_kb / 1024:>8.0f}  {short(peak_path)}")

    print("\nFiles a peer converts (to more than blanks) that paperlane-cli does not, or only in part:")
    peers = {"txt": ("pdftotext", "mutool"), "png": ("pdftoppm", "mutool"), "docx": ("pdftotext", "mutool")}
    none = True
    for fmt, names in peers.items():
        ours = results.get(("paperlane-cli", fmt), {})
        for path, run in sorted(ours.items()):
            if run.outcome == "converted":
                continue
            converted_by = [n for n in names
                            if results.get((n, "txt" if fmt == "docx" else fmt), {}).get(path, Run("", 0, 0, "")).outcome
                            == "converted"]
            if converted_by:
                none = False
                print(f"  {fmt:5} {short(path)}: {run.outcome} ({', '.join(converted_by)} convert it) {run.message}")
    if none:
        print("  none")

    print("\nCrashes, stops, invalid packages and failures without a cause:")
    none = True
    for key in sorted(results):
        for path, run in sorted(results[key].items()):
            if run.outcome in ("crashed", "stopped by the limit", "invalid package", "failed without a cause"):
                none = False
                print(f"  {key[0]} {key[1]} {short(path)}: {run.outcome} {run.message}")
    if none:
        print("  none")
    bad = any(r.outcome in ("crashed", "stopped by the limit", "invalid package")
              for f in FORMATS for r in results.get(("paperlane-cli", f), {}).values())
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
