#!/usr/bin/env python3
"""Writes an LHA archive with level 3 headers, the level no LHA tool here writes (jlha writes 0
to 2): two stored (-lh0-) items, plain.txt named in 8-bit text and тест.txt named only in
UTF-16 (extended header 0x44).

  make_lha_level3.py OUT.lzh

Layout as LHa for UNIX documents it: a 28-byte fixed part (word size 4, method, sizes, Unix
time, level 3, data CRC16, OS 'U', total header size), then extended headers of a 4-byte size,
a type and data, ended by a size of 0; the common header (type 0) holds the CRC16 of the whole
header taken with that field zero.
"""
import struct
import sys
def crc16(data):
    """LHA's CRC16 (polynomial 0xA001, reflected)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def extended(kind, data):
    return struct.pack("<IB", 5 + len(data), kind) + data


def item(data, name8=None, name_utf16=None):
    headers = extended(0x00, b"\0\0")  # the header CRC, filled in below
    if name8 is not None:
        headers += extended(0x01, name8)
    if name_utf16 is not None:
        headers += extended(0x44, name_utf16.encode("utf-16-le"))
    headers += struct.pack("<I", 0)
    total = 28 + len(headers)
    header = bytearray(struct.pack("<H5sIIIBBHBI", 4, b"-lh0-", len(data), len(data),
                                   1744372800, 0x20, 3, crc16(data), ord("U"), total) + headers)
    header[28 + 5:28 + 7] = struct.pack("<H", crc16(bytes(header)))
    return bytes(header) + data


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_lha_level3.py OUT.lzh")
    archive = (item(b"level three\n", name8=b"plain.txt") +
               item(b"utf16 name\n", name_utf16="тест.txt") + b"\0")
    with open(sys.argv[1], "wb") as f:
        f.write(archive)


if __name__ == "__main__":
    main()
