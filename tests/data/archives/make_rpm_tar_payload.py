#!/usr/bin/env python3
"""Writes a copy of an RPM package whose payload is a tar instead of a cpio archive, as a
package of files too large for cpio may carry them: the lead and both headers as they are,
then the tar given, gzip-compressed.

  make_rpm_tar_payload.py IN.rpm PAYLOAD.tar OUT.rpm

Layout: a 96-byte lead, then two headers (magic 8E AD E8 01, 4 reserved bytes, the number of
index entries and the size of the data, big-endian, then 16 bytes an entry and the data); the
first, the signature, is padded to a multiple of 8 bytes.
"""
import gzip
import struct
import sys

LEAD_SIZE = 96


def header_end(data, at, padded):
    if data[at:at + 4] != b"\x8e\xad\xe8\x01":
        sys.exit("make_rpm_tar_payload.py: no RPM header at %d" % at)
    entries, size = struct.unpack(">II", data[at + 8:at + 16])
    end = at + 16 + 16 * entries + size
    return end + (-end % 8 if padded else 0)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_rpm_tar_payload.py IN.rpm PAYLOAD.tar OUT.rpm")
    with open(sys.argv[1], "rb") as f:
        package = f.read()
    with open(sys.argv[2], "rb") as f:
        payload = f.read()
    end = header_end(package, header_end(package, LEAD_SIZE, True), False)
    with open(sys.argv[3], "wb") as f:
        f.write(package[:end] + gzip.compress(payload, mtime=0))


if __name__ == "__main__":
    main()
