"""Prints a DBF file as an independent reader (python3-dbfread) sees it, one fact a line.

Used by the table-layer tests to check that the tables we write are what other dBASE
tools read.
"""
import sys

import dbfread


def show(value):
    return "None" if value is None else str(value)


def main(path):
    table = dbfread.DBF(path, encoding="latin-1", char_decode_errors="strict")
    print("count", table.header.numrecords)
    print("date", table.date)
    for f in table.fields:
        print("field", f.name, f.type, f.length, f.decimal_count)
    for rec in table:
        print("live", "|".join(show(v) for v in rec.values()))
    for rec in table.deleted:
        print("deleted", "|".join(show(v) for v in rec.values()))


if __name__ == "__main__":
    main(sys.argv[1])
