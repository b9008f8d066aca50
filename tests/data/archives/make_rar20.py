#!/usr/bin/env python3
"""Writes a RAR archive whose one item is compressed in the RAR 2.0 format (unpack version 20,
method 0x33): no tool that can be installed here writes one.

  make_rar20.py OUTDIR

OUTDIR receives rar20.rar, holding rar20.txt, and rar20.txt itself, the content it must
extract to (lines that repeat, then every byte value once).

The archive is in the RAR 1.5 to 4 block layout of RARLAB's published technical notes: the
marker block, the main header, one file header and the end-of-archive block. Each header's
CRC is the low 16 bits of the CRC32 of the header from its type byte on.

The packed data is one table block of the RAR 2.0 format, then its codes, all read MSB first:
  - 2 bits: not audio, fresh tables (the previous tables, all zero, are not kept);
  - 19 lengths of 4 bits: the code of the table lengths below;
  - the lengths of the literal/length table (298), the distance table (48) and the repeat
    table (28), each a code of that first table: a value below 16 is added to the previous
    table's length mod 16 (all zero here, so it is the length itself);
  - then each literal's or match's codes until the item's size is reached.
The literal/length table gives the 256 byte values length 9 and the 28 match length symbols
(270..297) lengths 5 and 6, the distance table lengths 5 and 6, the repeat table (unused)
lengths 4 to 6: each table fills its code space, which the engine's decoder requires. Matches
are found greedily, at least 3 bytes long, within 8191 bytes, so that no distance adds to the
length.
"""
import os
import struct
import sys
import zlib

LINES = b"".join(b"RAR 2.0 line %03d: the quick brown fox jumps over the lazy dog\n" % i
                 for i in range(120))
CONTENT = LINES + bytes(range(256))
NAME = b"rar20.txt"
DOS_TIME = 0x5A8B6000  # 2025-04-11 12:00:00

MAIN_SYMBOLS, DISTANCE_SYMBOLS, REPEAT_SYMBOLS = 298, 48, 28
LENGTH_BASE = [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80,
               96, 112, 128, 160, 192, 224]
LENGTH_BITS = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4
DISTANCE_BASE = [0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768,
                 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576, 32768, 49152,
                 65536, 98304, 131072, 196608, 262144, 327680, 393216, 458752, 524288, 589824,
                 655360, 720896, 786432, 851968, 917504, 983040]
DISTANCE_BITS = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11,
                 11, 12, 12, 13, 13, 14, 14, 15, 15] + [16] * 14
MIN_MATCH, MAX_MATCH, MAX_DISTANCE = 3, 255 + 3, 0x1FFF


class BitWriter:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        self.bits.extend((value >> (count - 1 - i)) & 1 for i in range(count))

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def canonical_codes(lengths):
    """Codes by increasing length, then symbol, as RAR (and deflate) assign them."""
    codes, code, previous = {}, 0, 0
    for length, symbol in sorted((l, s) for s, l in enumerate(lengths) if l):
        code <<= length - previous
        previous = length
        codes[symbol] = (code, length)
        code += 1
    return codes


def bucket(value, bases):
    """The symbol whose base is the largest not above value."""
    return max(i for i, base in enumerate(bases) if base <= value)


def matches(data):
    """Greedy longest matches: (literal byte) or (length, distance) in order."""
    heads, pos = {}, 0
    while pos < len(data):
        best_length, best_distance = 0, 0
        for start in reversed(heads.get(data[pos:pos + MIN_MATCH], [])):
            if pos - start > MAX_DISTANCE:
                break
            length = 0
            while (length < MAX_MATCH and pos + length < len(data)
                   and data[start + length] == data[pos + length]):
                length += 1
            if length > best_length:
                best_length, best_distance = length, pos - start
        step = best_length if best_length >= MIN_MATCH else 1
        yield (best_length, best_distance) if step > 1 else data[pos]
        for i in range(pos, pos + step):
            heads.setdefault(data[i:i + MIN_MATCH], []).append(i)
        pos += step


def compress(data):
    # Every table is complete (its codes fill the code space), as a compressor makes them.
    main = [9] * 256 + [0] * 14 + [5] * 4 + [6] * 24
    distance = [5] * 16 + [6] * 32
    repeat = [4] * 8 + [5] * 12 + [6] * 8
    lengths = main + distance + repeat
    # The table of the lengths' codes: the values used, 0, 4, 5 of 2 bits, 6 and 9 of 3.
    level = [0] * 19
    for value, length in ((0, 2), (4, 2), (5, 2), (6, 3), (9, 3)):
        level[value] = length
    level_codes = canonical_codes(level)
    out = BitWriter()
    out.write(0, 1)  # not audio
    out.write(0, 1)  # fresh tables
    for value in level:
        out.write(value, 4)
    previous = [0] * len(lengths)  # the tables before the first block
    for length, old in zip(lengths, previous):
        out.write(*level_codes[(length - old) & 0xF])
    main_codes, distance_codes = canonical_codes(main), canonical_codes(distance)
    for item in matches(data):
        if isinstance(item, int):
            out.write(*main_codes[item])
            continue
        length, dist = item
        symbol = bucket(length - 3, LENGTH_BASE)
        out.write(*main_codes[270 + symbol])
        out.write(length - 3 - LENGTH_BASE[symbol], LENGTH_BITS[symbol])
        symbol = bucket(dist - 1, DISTANCE_BASE)
        out.write(*distance_codes[symbol])
        out.write(dist - 1 - DISTANCE_BASE[symbol], DISTANCE_BITS[symbol])
    return out.bytes()


def block(head_type, flags, body):
    """A header: CRC16 (low half of CRC32 from the type on), type, flags, size, body."""
    rest = struct.pack("<BHH", head_type, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def archive(data):
    packed = compress(data)
    marker = b"Rar!\x1a\x07\x00"
    main = block(0x73, 0, struct.pack("<HI", 0, 0))
    file_flags = 0x8000  # data follows the header; dictionary 64 KB, not solid
    file_body = struct.pack("<IIBIIBBHI", len(packed), len(data), 2,  # made on Windows
                            zlib.crc32(data) & 0xFFFFFFFF, DOS_TIME, 20, 0x33, len(NAME),
                            0x20) + NAME
    end = block(0x7B, 0x4000, b"")
    return marker + main + block(0x74, file_flags, file_body) + packed + end


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else sys.exit(__doc__)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "rar20.rar"), "wb") as f:
        f.write(archive(CONTENT))
    with open(os.path.join(out, NAME.decode()), "wb") as f:
        f.write(CONTENT)


if __name__ == "__main__":
    main()
