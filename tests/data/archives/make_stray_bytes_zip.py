#!/usr/bin/env python3
"""Writes a zip whose deflated items are each followed by a few stray bytes before the next
header, the bytes counted in the item's packed size: the data of a.txt and sub/b.txt is whole
and its CRC-32 right; bad.txt's stored CRC-32 is wrong.

    make_stray_bytes_zip.py OUT.zip
"""
import struct
import sys
import zlib

STRAY = b"\x00\x00\x00\x00"


def deflated(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def main(path):
    items = [
        ("a.txt", b"first item\n", 0),
        ("sub/b.txt", b"second item\n" * 20, 0),
        ("bad.txt", b"its checksum is wrong\n", 1),
    ]
    out = bytearray()
    directory = bytearray()
    for name, data, crc_change in items:
        name = name.encode()
        crc = zlib.crc32(data) ^ crc_change
        packed = deflated(data) + STRAY
        offset = len(out)
        # Deflate, DOS time 0, the sizes in the header.
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed),
                           len(data), len(name), 0) + name + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc,
                                 len(packed), len(data), len(name), 0, 0, 0, 0, 0,
                                 offset) + name
    start = len(out)
    out += directory
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(items), len(items), len(directory),
                       start, 0)
    with open(path, "wb") as file:
        file.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
