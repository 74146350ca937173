#!/usr/bin/python3
"""The rows of a workbook and of the CSV files of the same conversion, as a
reader sees their cells:

    sheet_rows.py [--cells] BOOK.xlsx CSVFOLDER

openpyxl reads the workbook, a number cell shown through its format (what
the program writes: General, digits grouped by commas or blanks, decimals);
Python's csv module reads "Sheet N.csv" (UTF-16, tab-separated). Prints one
line per row that holds a cell, its non-empty cells in column order, the
white space at their ends left out:

    <sheet>\t<xlsx|csv>\t<cell> | <cell> | ...

With --cells, one line per cell that either holds instead, the workbook's
cell and the CSV field at its place side by side:

    <sheet>\t<row>\t<column>\t<n|s|>\t<stored value>\t<shown>\t<csv field>

(n for a number, whose stored value Python writes as a float; s for text.)
Exits 1 when either cannot be read."""
import csv
import os
import sys
import warnings


def shown(value, code):
    """A number as its format shows it (grouped by commas or blanks)."""
    if code == "General":
        return f"{value:g}"
    section = code.split(";")[0]
    decimals = len(section.split(".")[1].rstrip("_ )%\"*")) if "." in section else 0
    grouped = "#,##" in section or "# ##" in section
    text = f"{abs(value):{',' if grouped else ''}.{decimals}f}"
    if "# ##" in section:
        text = text.replace(",", " ")
    return ("-" if value < 0 else "") + text


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def main(argv):
    warnings.simplefilter("ignore")
    by_cell = argv[1] == "--cells"
    if by_cell:
        argv = argv[1:]
    try:
        import openpyxl
        book = openpyxl.load_workbook(argv[1])
    except Exception as error:  # the reader's refusal is the finding
        print(f"openpyxl refuses {argv[1]}: {error!r}", file=sys.stderr)
        return 1
    for number, sheet in enumerate(book.worksheets, 1):
        path = os.path.join(argv[2], f"Sheet {number}.csv")
        try:
            with open(path, encoding="utf-16", newline="") as f:
                rows = list(csv.reader(f, delimiter="\t"))
        except (OSError, UnicodeError, csv.Error) as error:
            print(f"csv module refuses {path}: {error!r}", file=sys.stderr)
            return 1
        if by_cell:
            cells = {}
            for row in sheet.iter_rows():
                for cell in row:
                    if is_number(cell.value):
                        cells[(cell.row, cell.column)] = ["n", repr(float(cell.value)),
                                                          shown(cell.value, cell.number_format), ""]
                    elif cell.value is not None and str(cell.value).strip():
                        cells[(cell.row, cell.column)] = ["s", "", str(cell.value).strip(), ""]
            for r, row in enumerate(rows, 1):
                for c, field in enumerate(row, 1):
                    if field.strip():
                        cells.setdefault((r, c), ["", "", "", ""])[3] = field.strip()
            for (r, c), (kind, value, text, field) in sorted(cells.items()):
                print(f"{number}\t{r}\t{c}\t{kind}\t{value}\t{text}\t{field}")
            continue
        for row in sheet.iter_rows():
            cells = []
            for cell in row:
                if is_number(cell.value):
                    cells.append(shown(cell.value, cell.number_format))
                elif cell.value is not None and str(cell.value).strip():
                    cells.append(str(cell.value).strip())
            if cells:
                print(f"{number}\txlsx\t" + " | ".join(cells))
        for row in rows:
            cells = [field.strip() for field in row if field.strip()]
            if cells:
                print(f"{number}\tcsv\t" + " | ".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
