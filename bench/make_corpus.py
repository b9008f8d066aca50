#!/usr/bin/env python3
"""Makes the benchmark tree: FILES files of 1 to 64 KiB spread over FOLDERS folders d1..dN;
or one file of MIB MiB of mixed content, for a single compressed stream.

  make_corpus.py DIR FILES FOLDERS
  make_corpus.py --mixed FILE MIB

The content is text of random words (it compresses about as well as source code or logs do),
each file a different stretch of a large text, so solid archives cannot fold files together.
The mixed file is that text in 3 MiB of every 5, then a MiB of tables of binary numbers (as
in executables and databases) and a MiB of random bytes. The same arguments always make the
same output.
"""
import os
import random
import struct
import sys

MIB = 1024 * 1024


def words_text(generator):
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocabulary = ["".join(generator.choices(letters, k=generator.randint(2, 11)))
                  for _ in range(20000)]
    words = generator.choices(vocabulary, k=16 * MIB)
    return " ".join(words).encode()


def mixed(path, mib):
    generator = random.Random(17)
    text = words_text(generator)
    with open(path, "wb") as out:
        for chunk in range(mib):
            kind = chunk % 5
            if kind < 3:
                start = generator.randrange(0, len(text) - MIB)
                out.write(text[start:start + MIB])
            elif kind == 3:
                base = generator.randrange(1 << 30)
                out.write(b"".join(struct.pack("<IHH", base + 16 * i, i & 0xFFFF,
                                               generator.randrange(64))
                                   for i in range(MIB // 8)))
            else:
                out.write(generator.randbytes(MIB))


def main():
    if sys.argv[1] == "--mixed":
        mixed(sys.argv[2], int(sys.argv[3]))
        return
    directory, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    generator = random.Random(13)
    text = words_text(generator)
    per_folder = (files + folders - 1) // folders
    made = 0
    for folder in range(1, folders + 1):
        path = os.path.join(directory, f"d{folder}")
        os.makedirs(path, exist_ok=True)
        for number in range(1, per_folder + 1):
            if made == files:
                return
            size = generator.randint(1024, 64 * 1024)
            start = generator.randrange(0, len(text) - size)
            with open(os.path.join(path, f"f{number}.txt"), "wb") as out:
                out.write(text[start:start + size])
            made += 1


if __name__ == "__main__":
    main()
