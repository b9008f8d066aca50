#!/usr/bin/env python3
"""Writes a zip of ITEMS deflated items, 40,000 by default ("w<i % 100>/f<i>": "item <i>\\n" and
1,024 times the letter 'a' + i % 26), more than a window of its central directory, some of them
altered so that only the engine's reading of each tells what comes out of it (the numbers are
those of 40,000 items; of fewer, item n * ITEMS // 40000 where n is 100 or more):

     2  a wrong CRC-32 in both headers            20000  another name in the local header
 25000  the data cut by its last three bytes      30000  five stray bytes after the data
 35000  "A" 100 times, with a Huffman code set    36000  other flags in the local header
        that leaves codes unused                  37000  another CRC-32 in the local header
 38000  a zip64 field in the local header         39000  a byte of the data changed
    10  stored, not deflated

    make_deflated_windowed_zip.py OUT.zip [ITEMS]
"""
import struct
import sys
import zlib

ALL_ITEMS = 40000


def deflated(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


class Bits:
    """A deflate bit stream: values low bit first, Huffman codes high bit first."""

    def __init__(self):
        self.bits = []

    def value(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, code, length):
        self.bits += [(code >> i) & 1 for i in reversed(range(length))]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(bit << j for j, bit in enumerate(padded[i:i + 8]))
                     for i in range(0, len(padded), 8))


def with_unused_codes(count):
    """One dynamic block of "A" count times whose literal/length code gives "A" a one-bit code
    and the end of the block a two-bit one, leaving a two-bit code unused: zlib refuses such a
    code set, the engine and ISA-L read it."""
    bits = Bits()
    bits.value(1, 1), bits.value(2, 2)  # the final block, dynamic codes
    bits.value(0, 5), bits.value(0, 5), bits.value(14, 4)  # 257 lengths, 1 distance, 18 lengths
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    lengths = {18: 1, 1: 2, 2: 2}  # of the code lengths' code: 18 is "0", 1 "10", 2 "11"
    for symbol in order[:18]:
        bits.value(lengths.get(symbol, 0), 3)
    codes = {18: (0, 1), 1: (2, 2), 2: (3, 2)}

    def zeros(run):
        while run > 0:
            step = min(run, 138)
            bits.code(*codes[18]), bits.value(step - 11, 7)
            run -= step

    zeros(65), bits.code(*codes[1])  # "A": length 1
    zeros(190), bits.code(*codes[2])  # end of block: length 2
    bits.code(*codes[1])  # the one distance code
    for _ in range(count):
        bits.code(0, 1)
    bits.code(2, 2)
    return bits.bytes()


def main(path, count):
    items = []
    for i in range(count):
        data = b"item %d\n" % i + bytes([ord("a") + i % 26]) * 1024
        name = b"w%d/f%d" % (i % 100, i)
        items.append({"name": name, "local_name": name, "data": data, "packed": deflated(data),
                      "method": 8, "local_flags": 0, "local_crc": None, "crc": None,
                      "local_extra": b""})
    def at(item):
        return item if item < 100 else item * count // ALL_ITEMS

    items[at(2)]["crc"] = items[at(2)]["local_crc"] = 0x12345678
    items[at(20000)]["local_name"] = b"w0/g20000"
    items[at(25000)]["packed"] = items[at(25000)]["packed"][:-3]
    items[at(30000)]["packed"] += b"\0" * 5
    items[at(35000)]["data"] = b"A" * 100
    items[at(35000)]["packed"] = with_unused_codes(100)
    items[at(36000)]["local_flags"] = 2
    items[at(37000)]["local_crc"] = 1
    items[at(38000)]["local_extra"] = struct.pack("<HHQQ", 1, 16, 1031, 0)
    changed = bytearray(items[at(39000)]["packed"])
    changed[5] ^= 0xFF
    items[at(39000)]["packed"] = bytes(changed)
    items[at(10)]["packed"] = items[at(10)]["data"]
    items[at(10)]["method"] = 0

    out = bytearray()
    directory = bytearray()
    for item in items:
        offset = len(out)
        crc = zlib.crc32(item["data"])
        central_crc = crc if item["crc"] is None else item["crc"]
        local_crc = crc if item["local_crc"] is None else item["local_crc"]
        packed, size = len(item["packed"]), len(item["data"])
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, item["local_flags"], item["method"],
                           0, 0x21, local_crc, packed, size, len(item["local_name"]),
                           len(item["local_extra"]))
        out += item["local_name"] + item["local_extra"] + item["packed"]
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, item["method"], 0,
                                 0x21, central_crc, packed, size, len(item["name"]), 0, 0, 0, 0,
                                 0x20, offset)
        directory += item["name"]
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), len(out), 0)
    with open(path, "wb") as f:
        f.write(out + directory + end)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else ALL_ITEMS)
