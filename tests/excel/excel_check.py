#!/usr/bin/python3
"""Reads a workbook as openpyxl does and, when given, the CSV folder of the
same conversion as Python's csv module does (UTF-16, tab-separated), and
prints what a user of either would notice:

    excel_check.py BOOK.xlsx [CSVFOLDER]

- "warning: <text>" for every warning openpyxl gives while opening the book;
- "selected: <sheet>" for every sheet whose tab is selected;
- "differs: <sheet>!<cell> <xlsx text> | <csv text>" for every text cell whose
  text in "Sheet N.csv" is not the workbook's;
- "text cells: <n>" the number of text cells compared.
Exits 1 when either file cannot be read."""
import csv
import os
import sys
import warnings

try:
    import openpyxl
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        book = openpyxl.load_workbook(sys.argv[1])
except Exception as error:  # the reader's refusal is the finding
    print(f"openpyxl refuses {sys.argv[1]}: {error!r}", file=sys.stderr)
    sys.exit(1)
for warning in caught:
    print(f"warning: {warning.message}")
for sheet in book.worksheets:
    if sheet.sheet_view.tabSelected:
        print(f"selected: {sheet.title}")

if len(sys.argv) > 2:
    compared = 0
    for number, sheet in enumerate(book.worksheets, 1):
        path = os.path.join(sys.argv[2], f"Sheet {number}.csv")
        try:
            with open(path, encoding="utf-16", newline="") as f:
                rows = list(csv.reader(f, delimiter="\t"))
        except (OSError, UnicodeError, csv.Error) as error:
            print(f"csv module refuses {path}: {error!r}", file=sys.stderr)
            sys.exit(1)
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type != "s" or cell.value is None:
                    continue
                compared += 1
                r, c = cell.row - 1, cell.column - 1
                field = rows[r][c] if r < len(rows) and c < len(rows[r]) else None
                if field != cell.value:
                    print(f"differs: {sheet.title}!{cell.coordinate} {cell.value} | {field}")
    print(f"text cells: {compared}")
