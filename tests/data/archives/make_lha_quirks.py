#!/usr/bin/env python3
"""Writes LHA archives that the engine reads and libarchive does not, each as a real tool
writes it:

  make_lha_quirks.py LEVEL0_LH5.lzh OUTDIR

- lh4.lzh: the level 0 archive given (made by `lha a0q`) with its last item, a -lh5- item of
  at most 4 KiB, labelled -lh4-, as LhA on the Amiga writes small files. The two methods
  differ only in the window (4 KiB and 8 KiB), so a stream of a file that fits in 4 KiB
  decodes the same; libarchive has no -lh4- decoder.
- lhx.lzh: the same item labelled -lhx-, UNLHA32's method, which neither decodes.
- amiga.lzh: a level 2 header whose attribute byte holds the Amiga's protection bits (0x02)
  instead of MS-DOS's archive bit (0x20); libarchive then does not recognise the file.
- header-crc.lzh: a level 2 header whose header CRC is not the CRC16 of the header, as
  LHarc for the Atari writes it; libarchive stops at it, the engine does not check it.

The items of the last two are stored (-lh0-): amiga.txt and atari.txt, text ending in a
newline.
"""
import os
import struct
import sys

from make_lha_level3 import crc16


def relabel_last(level0, method):
    """The archive with the method of its last item replaced."""
    data = bytearray(level0)
    last = at = 0
    while at < len(data) and data[at] != 0:
        last = at
        at += data[at] + 2 + struct.unpack_from("<I", data, at + 7)[0]
    size = data[last] + 2
    if data[last + 2:last + 7] != b"-lh5-" or data[last + 20] != 0:
        sys.exit("make_lha_quirks.py: the last item given is no level 0 -lh5- item")
    data[last + 2:last + 7] = method
    data[last + 1] = sum(data[last + 2:last + size]) & 0xFF  # level 0 header sum
    return bytes(data)


def level2_item(name, data, attribute=0x20, spoil_crc=False):
    extended = struct.pack("<HB", 5, 0x00) + b"\0\0"  # the header CRC, filled in below
    extended += struct.pack("<HB", 3 + len(name), 0x01) + name
    extended += struct.pack("<H", 0)
    total = 24 + len(extended)
    header = bytearray(struct.pack("<H5sIIIBBHB", total, b"-lh0-", len(data), len(data),
                                   1744372800, attribute, 2, crc16(data), ord("U")) + extended)
    crc = crc16(bytes(header)) ^ (0xFFFF if spoil_crc else 0)
    header[27:29] = struct.pack("<H", crc)
    return bytes(header) + data


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_lha_quirks.py LEVEL0_LH5.lzh OUTDIR")
    with open(sys.argv[1], "rb") as f:
        level0 = f.read()
    out = sys.argv[2]
    archives = {
        "lh4.lzh": relabel_last(level0, b"-lh4-"),
        "lhx.lzh": relabel_last(level0, b"-lhx-"),
        "amiga.lzh": level2_item(b"amiga.txt", b"amiga protection bits\n", attribute=0x02) + b"\0",
        "header-crc.lzh": level2_item(b"atari.txt", b"atari header crc\n", spoil_crc=True) + b"\0",
    }
    for name, data in archives.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
