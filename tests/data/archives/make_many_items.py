#!/usr/bin/env python3
"""Writes the stored zip of the parallel extraction tests' items, which the tools then copy
into other archives: 320 items of 40 KiB in 8 folders, in order, duplicates and all.

    make_many_items.py OUT.zip [INDEX=NAME:CONTENT]... [INDEX*TIMES]... [--large]

INDEX=NAME:CONTENT puts that item in place of item INDEX; INDEX*TIMES makes item INDEX's
content TIMES times as long (its own content repeated); --large appends big/large.bin,
5 MiB of bytes that barely compress. The items are those the tests expect
(extract_parallel_test.cpp), so a difference fails the tests.
"""
import sys
import warnings
import zipfile

ITEMS = 320


def content_of(item):
    fill = chr(ord("a") + item % 26)
    return f"item {item}\n".encode() + fill.encode() * (40 * 1024)


def noise_of(size):
    """The tests' generator of bytes that barely compress."""
    state = 13
    out = bytearray(size)
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


def main(argv):
    out = argv[1]
    entries = [(f"d{i % 8}/f{i}.bin", content_of(i)) for i in range(ITEMS)]
    for arg in argv[2:]:
        if arg == "--large":
            entries.append(("big/large.bin", noise_of(5 << 20)))
            continue
        if "*" in arg:
            index, times = arg.split("*", 1)
            name, content = entries[int(index)]
            entries[int(index)] = (name, content * int(times))
            continue
        index, replacement = arg.split("=", 1)
        name, content = replacement.split(":", 1)
        entries[int(index)] = (name, content.encode())
    # A duplicate name is what the tests mean to store.
    warnings.simplefilter("ignore")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as zip_file:
        for name, content in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.create_system = 0  # MS-DOS attributes: the tools give default permissions
            zip_file.writestr(info, content)


if __name__ == "__main__":
    main(sys.argv)
