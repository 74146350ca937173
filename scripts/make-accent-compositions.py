#!/usr/bin/env python3
"""Prints the table of src/foundation/QVAccentCompositions.inc: every letter
that Unicode composes from a letter and one of the combining marks that TeX's
spacing accents stand for (its canonical composition, as NFC makes it), as
{base, mark, composed} rows sorted by base and mark.
  python3 scripts/make-accent-compositions.py > src/foundation/QVAccentCompositions.inc"""
import sys
import unicodedata

MARKS = [0x300, 0x301, 0x302, 0x303, 0x304, 0x306, 0x307, 0x308, 0x30A, 0x30B, 0x30C, 0x327, 0x328]
rows = []
for cp in range(0x80, 0x3000):
    d = unicodedata.decomposition(chr(cp)).split()
    if len(d) != 2 or d[0].startswith("<"):
        continue
    base, mark = int(d[0], 16), int(d[1], 16)
    if mark in MARKS and unicodedata.normalize("NFC", chr(base) + chr(mark)) == chr(cp):
        rows.append((base, mark, cp))
rows.sort()
out = sys.stdout
out.write("// Made by scripts/make-accent-compositions.py (Unicode %s): do not edit.\n" % unicodedata.unidata_version)
for base, mark, cp in rows:
    out.write("{0x%04X, 0x%04X, 0x%04X},\n" % (base, mark, cp))
