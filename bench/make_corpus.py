#!/usr/bin/env python3
"""Makes the benchmark tree: FILES files of 1 to 64 KiB spread over FOLDERS folders d1..dN.

  make_corpus.py DIR FILES FOLDERS

The content is text of random words (it compresses about as well as source code or logs do),
each file a different stretch of a large text, so solid archives cannot fold files together.
The same arguments always make the same tree.
"""
import os
import random
import sys


def main():
    directory, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    generator = random.Random(13)
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocabulary = ["".join(generator.choices(letters, k=generator.randint(2, 11)))
                  for _ in range(20000)]
    words = generator.choices(vocabulary, k=16 * 1024 * 1024)
    text = " ".join(words).encode()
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
