#!/usr/bin/python3
"""Prints what openpyxl reads from a workbook: per sheet a line "# <name>",
then one line per row with the cell values joined by tabs (numbers as
"n:<value>", empty cells empty), then "merged: <ranges>" when the sheet has
merged ranges. Given several workbooks, each one's lines follow a line
"== <path>". Exits 1 when openpyxl cannot open a workbook."""
import sys
import warnings

warnings.simplefilter("ignore")
try:
    import openpyxl
except Exception as error:  # the reader's refusal is the finding
    print(f"openpyxl cannot be loaded: {error!r}", file=sys.stderr)
    sys.exit(1)
for path in sys.argv[1:]:
    if len(sys.argv) > 2:
        print(f"== {path}")
    try:
        book = openpyxl.load_workbook(path)
    except Exception as error:  # the reader's refusal is the finding
        print(f"openpyxl refuses {path}: {error!r}", file=sys.stderr)
        sys.exit(1)
    for sheet in book.worksheets:
        print(f"# {sheet.title}")
        for row in sheet.iter_rows(values_only=True):
            cells = []
            for value in row:
                if value is None:
                    cells.append("")
                elif isinstance(value, (int, float)):
                    cells.append(f"n:{value:g}")
                else:
                    cells.append(str(value))
            print("\t".join(cells).rstrip("\t"))
        ranges = sorted(str(r) for r in sheet.merged_cells.ranges)
        if ranges:
            print("merged: " + " ".join(ranges))
