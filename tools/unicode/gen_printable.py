#!/usr/bin/env python3
"""Writes the printable-rune table of src/base/utf8.cc.

A rune is printable when its general category is a letter, mark, number,
punctuation or symbol (L, M, N, P, S), or it is U+0020: the rule `%q`
quoting uses to decide what it leaves unescaped. The table comes from the
Unicode Character Database that Python's unicodedata module carries; the
version is printed in the header comment and must match the one the table
claims (Python 3.11 ships Unicode 14.0.0).

Usage: tools/unicode/gen_printable.py > /tmp/table.inc, then paste the
ranges over kPrintable in src/base/utf8.cc.
"""
import sys
import unicodedata


def printable(cp: int) -> bool:
    if cp == 0x20:
        return True
    return unicodedata.category(chr(cp))[0] in "LMNPS"


def ranges():
    lo = None
    for cp in range(0x110000):
        if printable(cp):
            if lo is None:
                lo = cp
        elif lo is not None:
            yield lo, cp - 1
            lo = None
    if lo is not None:
        yield lo, 0x10FFFF


def main() -> None:
    out = sys.stdout
    out.write(f"// Unicode {unicodedata.unidata_version}\n")
    row = []
    for lo, hi in ranges():
        row.append(f"{{0x{lo:04X}, 0x{hi:04X}}},")
        if len(row) == 4:
            out.write("    " + " ".join(row) + "\n")
            row = []
    if row:
        out.write("    " + " ".join(row) + "\n")


if __name__ == "__main__":
    main()
