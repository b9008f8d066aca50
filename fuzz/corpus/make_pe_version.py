#!/usr/bin/env python3
"""Makes the seed corpus of the pe_version fuzz target: test executables built by
tests/data/version/build.sh, their version blocks alone, and damaged variants of both.
    make_pe_version.py BUILT_EXECUTABLES_DIRECTORY"""
import pathlib
import struct
import sys

built = pathlib.Path(sys.argv[1])
out = pathlib.Path(__file__).resolve().parent / "pe_version"
out.mkdir(exist_ok=True)

def save(name, data):
    (out / name).write_bytes(bytes(data))

def version_block(image):
    """The version block of a windres-built image: the bytes from the root node's key on."""
    key = "VS_VERSION_INFO".encode("utf-16-le")
    at = image.find(key) - 6
    length = struct.unpack_from("<H", image, at)[0]
    return image[at:at + length]

for name in ["one_translation.exe", "pe32plus.exe", "two_translations.exe", "neutral.exe",
             "languages_neutral.exe", "no_version.exe", "empty_value.exe", "other_id.exe"]:
    image = bytearray((built / name).read_bytes())
    stem = name.rsplit(".", 1)[0]
    save(stem, image)
    if name == "no_version.exe" or name == "other_id.exe":
        continue
    block = bytearray(version_block(image))
    save(stem + ".block", block)
    save(stem + ".block.cut", block[:len(block) // 2])
    grown = bytearray(block)
    struct.pack_into("<H", grown, 0, 0xFFFF)  # a root longer than the block
    save(stem + ".block.long", grown)

image = bytearray((built / "one_translation.exe").read_bytes())
pe = struct.unpack_from("<I", image, 0x3C)[0]
save("cut_headers", image[:pe + 100])
save("cut_resources", image[:len(image) - 300])
ne = bytearray(image)
ne[pe:pe + 2] = b"NE"
save("sixteen_bit", ne)
outside = bytearray(image)
struct.pack_into("<I", outside, pe + 24 + 96 + 16, 0x7FFFFFF0)  # resource RVA in no section
save("resource_outside", outside)
sections = bytearray(image)
struct.pack_into("<H", sections, pe + 6, 0xFFFF)  # more sections than the file holds
save("many_sections", sections)
