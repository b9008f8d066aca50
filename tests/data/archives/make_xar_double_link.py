#!/usr/bin/env python3
"""Writes a xar whose table of contents links each of its two files twice: file1 is marked
the original of a hard link twice, and file2 a link to file1 twice. No tool writes that; it is
the shape of libarchive's own regression sample for a reader that follows those links round
for ever (libarchive 3.6 does, and bsdtar with it).

  make_xar_double_link.py OUT.xar

Layout: a 28-byte header (magic "xar!", header size, version 1, the table's compressed and
plain sizes, checksum SHA-1), the zlib-compressed XML table, then the heap, which starts
with the table's SHA-1 (offset 0, size 20, as the table says).
"""
import hashlib
import struct
import sys
import zlib


def twice_linked_file(file_id, name, link):
    """A file of the table whose hard-link type is given twice."""
    link_type = f'   <type link="{link}">hardlink</type>\n'
    return (f'  <file id="{file_id}">\n'
            f'   <name>{name}</name>\n'
            + 2 * link_type
            + '   <mode>0664</mode>\n'
            '  </file>\n')


TOC = ("""<?xml version="1.0" encoding="UTF-8"?>
<xar>
 <toc>
  <creation-time>2024-04-23T07:06:11</creation-time>
  <checksum style="sha1">
   <offset>0</offset>
   <size>20</size>
  </checksum>
"""
       + twice_linked_file(1, "file1", "original")
       + twice_linked_file(2, "file2", "1")
       + """ </toc>
</xar>
""")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_xar_double_link.py OUT.xar")
    plain = TOC.encode()
    toc = zlib.compress(plain)
    header = struct.pack(">4sHHQQI", b"xar!", 28, 1, len(toc), len(plain), 1)
    with open(sys.argv[1], "wb") as f:
        f.write(header + toc + hashlib.sha1(toc).digest())


if __name__ == "__main__":
    main()
