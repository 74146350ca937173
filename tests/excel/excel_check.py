#!/usr/bin/python3
"""Reads a workbook as openpyxl does and, when given, the CSV folder of the
same conversion as Python's csv module does (UTF-16, tab-separated), and
prints what a user of either would notice:

    excel_check.py BOOK.xlsx [CSVFOLDER]

- "warning: <text>" for every warning openpyxl gives while opening the book;
- "selected: <sheet>" for every sheet whose tab is selected;
- "differs: <sheet>!<cell> <xlsx text> | <csv text>" for every text cell whose
  text in "Sheet N.csv" is not the workbook's;
- "text cells: <n>" the number of text cells compared;
- "narrow: <sheet>!<cell> <shown> <width>" for every number cell whose
  column (its columns, when merged) is narrower than the number as its format shows it, its digits as
  wide as a fixed-pitch face's (0.6 em of the cell's size) and a column
  character as wide as a digit of 11-point Calibri (7 pixels, 5.25 points).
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


def shown(value, code):
    """The text a reader shows for a number in one of the formats the
    program writes: General, or digits with optional grouping, decimals,
    percent sign, quoted currency text and "_" padding."""
    if code == "General":
        return f"{value:g}"
    section = code.split(";")[0]
    decimals = len(section.split(".")[1].rstrip("_ )%\"*")) if "." in section else 0
    digits = section.split('"')
    quoted = "".join(digits[1::2])
    if "%" in section:
        value *= 100
    text = f"{abs(value):{',' if '#,##' in section else ''}.{decimals}f}"
    if value < 0:
        text = "-" + text
    return text + quoted + ("%" if "%" in section else "") + (" " if "_" in section else "")


for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.data_type != "n" or not isinstance(cell.value, (int, float)):
                continue
            text = shown(cell.value, cell.number_format)
            size = cell.font.sz or 11.0
            # A merged cell shows its number across all its columns.
            last = cell.column
            for merged in sheet.merged_cells.ranges:
                if merged.min_row == cell.row and merged.min_col == cell.column:
                    last = merged.max_col
            width = sum(sheet.column_dimensions[openpyxl.utils.get_column_letter(c)].width or 8.43
                        for c in range(cell.column, last + 1))
            if len(text) * 0.6 * size / 5.25 > width:
                print(f"narrow: {sheet.title}!{cell.coordinate} {text!r} {width}")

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
