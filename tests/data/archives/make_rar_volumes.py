#!/usr/bin/env python3
"""Writes RAR volume sets of stored (uncompressed) items, the layout the RAR tool writes with
-v and -m0: no RAR tool can be installed here, and stored data needs no compressor.

  make_rar_volumes.py OUTDIR

Each set holds big.bin (40,000 bytes of a fixed pattern) split across three volumes and
small.txt ("small\\n") in the last one:
  rar5.part1.rar ... rar5.part3.rar   RAR5
  rar4.part1.rar ... rar4.part3.rar   RAR 2.9 to 4, new volume numbering
  old.rar, old.r00, old.r01           RAR 2.9 to 4, old volume numbering
  trap.part1.rar ... trap.part3.rar   RAR5, its small item named trap.part2.rar

Header layouts follow RARLAB's published technical notes (RAR 5.0 archive format; RAR 4.x
archive format). A split item's CRC is that of its data in the volume for every part but the
last, whose CRC is that of the whole file.
"""
import os
import struct
import sys
import zlib

BIG = bytes((i * 7 + i // 251) & 0xFF for i in range(40000))
SMALL = b"small\n"
PART_SIZES = (15000, 15000, 10000)
DOS_TIME = 0x5A8B6000  # 2025-04-11 12:00:00
UNIX_TIME = 1744372800


def parts():
    offset = 0
    for size in PART_SIZES:
        yield BIG[offset:offset + size]
        offset += size


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


# RAR5 ----------------------------------------------------------------------------------
def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def rar5_header(body):
    """body: from the header type on; prefixes the size and the CRC32."""
    sized = vint(len(body)) + body
    return struct.pack("<I", crc(sized)) + sized


def rar5_file(name, data, split_before, split_after, file_crc, unpacked_size):
    flags = 0x0002 | (0x0008 if split_before else 0) | (0x0010 if split_after else 0)
    name = name.encode()
    body = (vint(2) + vint(flags) + vint(len(data)) + vint(0x0002 | 0x0004) +
            vint(unpacked_size) + vint(0o100644) + struct.pack("<II", UNIX_TIME, file_crc) +
            vint(0) + vint(1) + vint(len(name)) + name)
    return rar5_header(body) + data


def rar5_set(out, stem, small_name="small.txt"):
    chunks = list(parts())
    for number, chunk in enumerate(chunks):
        last = number == len(chunks) - 1
        archive_flags = 0x0001 | (0x0002 if number > 0 else 0)
        main = vint(1) + vint(0) + vint(archive_flags) + (vint(number) if number > 0 else b"")
        content = b"Rar!\x1a\x07\x01\x00" + rar5_header(main)
        content += rar5_file("big.bin", chunk, number > 0, not last,
                             crc(BIG) if last else crc(chunk), len(BIG))
        if last:
            content += rar5_file(small_name, SMALL, False, False, crc(SMALL), len(SMALL))
        content += rar5_header(vint(5) + vint(0) + vint(0 if last else 0x0001))
        write(out, "%s.part%d.rar" % (stem, number + 1), content)


# RAR 2.9 to 4 ---------------------------------------------------------------------------
def rar4_block(block_type, flags, fields, data=b""):
    size = 7 + len(fields)
    body = struct.pack("<BHH", block_type, flags, size) + fields
    return struct.pack("<H", crc(body) & 0xFFFF) + body + data


def rar4_file(name, data, split_before, split_after, file_crc, unpacked_size):
    flags = 0x8000 | (0x0001 if split_before else 0) | (0x0002 if split_after else 0)
    name = name.encode()
    fields = struct.pack("<IIBIIBBHI", len(data), unpacked_size, 3, file_crc, DOS_TIME, 29, 0x30,
                         len(name), 0o100644) + name
    return rar4_block(0x74, flags, fields, data)


def rar4_set(out, names, new_numbering):
    chunks = list(parts())
    for number, chunk in enumerate(chunks):
        last = number == len(chunks) - 1
        main_flags = 0x0001 | (0x0010 if new_numbering else 0) | (0x0100 if number == 0 else 0)
        content = b"Rar!\x1a\x07\x00" + rar4_block(0x73, main_flags, b"\0" * 6)
        content += rar4_file("big.bin", chunk, number > 0, not last,
                             crc(BIG) if last else crc(chunk), len(BIG))
        if last:
            content += rar4_file("small.txt", SMALL, False, False, crc(SMALL), len(SMALL))
        end_flags = (0 if last else 0x0001) | 0x0008
        content += rar4_block(0x7B, end_flags, struct.pack("<H", number))
        write(out, names[number], content)


def write(out, name, content):
    with open(os.path.join(out, name), "wb") as f:
        f.write(content)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_rar_volumes.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rar5_set(out, "rar5")
    rar5_set(out, "trap", "trap.part2.rar")
    rar4_set(out, ["rar4.part%d.rar" % n for n in (1, 2, 3)], True)
    rar4_set(out, ["old.rar", "old.r00", "old.r01"], False)
    with open(os.path.join(out, "big.bin"), "wb") as f:
        f.write(BIG)


if __name__ == "__main__":
    main()
