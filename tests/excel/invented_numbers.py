#!/usr/bin/python3
"""Number cells whose value the page does not print:

    invented_numbers.py OUTDIR PDF...

For each PDF, OUTDIR/<name>.xlsx (one sheet per page, as paperlane-cli
writes it) is read with openpyxl and the page's text with pdftotext. The
integer part of every number cell (of its value times 100 where its format
shows a percentage) must be one of the numbers the page prints: a run of
digits, or digit groups joined by one blank, comma, point or apostrophe
where every group after the first has three digits ("1 000", "27,569",
"1.234.567"), and of at most 15 digits, what a cell holds exactly. Prints
"invented: <file> <sheet>!<cell> <value> (<format>)"
for every other one, "missing: <file>" for a PDF without its workbook, and
"cells: <n>" the number of number cells looked at. Exits 1 when a workbook
cannot be read."""
import os
import re
import subprocess
import sys
import warnings

# A number as a page prints it: digit groups joined by one grouping
# character, every group after the first of three digits, or a plain run.
PRINTED = re.compile(r"(?<![0-9])(?:[0-9]{1,3}(?:([ ,.'])[0-9]{3})(?:\1[0-9]{3})*|[0-9]+)(?![0-9])")


def printed_numbers(text):
    found = set()
    for match in PRINTED.finditer(text):
        joined = re.sub(r"[^0-9]", "", match.group(0))
        found.add(int(joined))
        # Every run of digits on its own too ("7108.3" prints 7108 and 3).
        for run in re.findall(r"[0-9]+", match.group(0)):
            found.add(int(run))
    return found


def page_texts(pdf):
    out = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", pdf, "-"], capture_output=True)
    return out.stdout.decode("utf-8", "replace").split("\f")


def main(argv):
    warnings.simplefilter("ignore")
    import openpyxl
    folder, pdfs = argv[1], argv[2:]
    cells = 0
    failed = False
    for pdf in pdfs:
        name = os.path.splitext(os.path.basename(pdf))[0]
        book_path = os.path.join(folder, name + ".xlsx")
        if not os.path.exists(book_path):
            print(f"missing: {name}")
            continue
        try:
            book = openpyxl.load_workbook(book_path)
        except Exception as error:  # the reader's refusal is the finding
            print(f"openpyxl refuses {book_path}: {error!r}", file=sys.stderr)
            failed = True
            continue
        pages = page_texts(pdf)
        for number, sheet in enumerate(book.worksheets, 1):
            printed = printed_numbers(pages[number - 1]) if number <= len(pages) else set()
            for row in sheet.iter_rows():
                for cell in row:
                    if cell.data_type != "n" or not isinstance(cell.value, (int, float)):
                        continue
                    cells += 1
                    value = abs(cell.value) * (100 if "%" in (cell.number_format or "") else 1)
                    whole = int(round(value, 6))
                    if whole not in printed or len(str(whole)) > 15:
                        print(f"invented: {name} {sheet.title}!{cell.coordinate} {cell.value!r} "
                              f"({cell.number_format})")
    print(f"cells: {cells}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
