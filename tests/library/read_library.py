"""Reads a program library (PROG.DBF and PROG.NDX) as independent readers see it.

The table through python3-dbfread; the index by a plain walk of its blocks, written here from
the file format alone. Prints one fact a line, then "ok" when the index holds every record of
the table once, in ascending order of its key, each key equal to the record's ITEM, or
"bad: ..." with the first difference.
"""
import struct
import sys

import dbfread


def walk(data, block, depth, out):
    if depth > 32:
        raise ValueError("index deeper than 32 levels")
    node = data[512 * block:512 * block + 512]
    if len(node) < 512:
        raise ValueError(f"block {block} past the end")
    (count,) = struct.unpack_from("<H", node, 0)
    group = walk.group
    first_child = struct.unpack_from("<I", node, 4)[0] if count else 0
    if count and first_child == 0:  # a leaf
        for i in range(count):
            child, recno = struct.unpack_from("<II", node, 4 + i * group)
            out.append((node[4 + i * group + 8:4 + i * group + 8 + walk.key_length], recno))
        return
    for i in range(count + 1):
        (child,) = struct.unpack_from("<I", node, 4 + i * group)
        if child:
            walk(data, child, depth + 1, out)


def main(folder):
    table = dbfread.DBF(folder + "/PROG.DBF", encoding="latin-1", char_decode_errors="strict",
                        load=True)
    print("fields", " ".join(f"{f.name}:{f.type}{f.length}" for f in table.fields))
    live = [dict(r) for r in table.records]
    deleted = [dict(r) for r in table.deleted]
    for r in live:
        print("live", r["ITEM"], r["FILE"])
    for r in deleted:
        print("deleted", r["ITEM"], r["FILE"])
    with open(folder + "/PROG.NDX", "rb") as f:
        data = f.read()
    root, = struct.unpack_from("<I", data, 0)
    walk.key_length, = struct.unpack_from("<H", data, 12)
    walk.group, = struct.unpack_from("<H", data, 18)
    expression = data[24:data.index(b"\0", 24)].decode("latin-1")
    print("key", expression, walk.key_length)
    entries = []
    walk(data, root, 0, entries)
    # Record numbers count live and deleted records in file order, as dbfread keeps them.
    items = {}
    with open(folder + "/PROG.DBF", "rb") as f:
        raw = f.read()
    count, header_len, record_len = struct.unpack_from("<IHH", raw, 4)
    for n in range(count):
        rec = raw[header_len + n * record_len:header_len + (n + 1) * record_len]
        items[n + 1] = rec[1:1 + walk.key_length]
    for key, recno in entries:
        print("index", key.decode("latin-1").rstrip(), recno)
    keys = [k for k, _ in entries]
    if keys != sorted(keys):
        print("bad: index out of order")
    elif sorted(r for _, r in entries) != list(range(1, count + 1)):
        print("bad: index records", sorted(r for _, r in entries), "table has", count)
    elif any(items[r] != k for k, r in entries):
        print("bad: an index key differs from its record's ITEM")
    elif count != len(live) + len(deleted):
        print("bad: dbfread sees", len(live) + len(deleted), "records, header says", count)
    else:
        print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
