#!/usr/bin/env bash
# Builds the executables the FileVers tests read, from the .rc files beside this script, with
# Debian's mingw-w64 binutils (windres, as, ld; the host's cpp preprocesses the .rc files).
#   build.sh OUTPUT_DIRECTORY
# Each NAME.rc becomes NAME.exe, a PE32 (i386) program. Besides:
#   pe32plus.exe      one_translation.rc as a PE32+ (x86-64) program
#   library.dll       one_translation.rc as a PE32 DLL
#   no_resources.exe  a program without any resource
#   long_block.exe    one_translation.exe whose version block declares itself 256 bytes longer
#                     than its resource (Windows reads it within the resource)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: build.sh OUTPUT_DIRECTORY}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

windres() { "$1-w64-mingw32-windres" --preprocessor=cpp -F "$2" -i "$3" -o "$4"; }
link() { "$1-w64-mingw32-ld" -s -e start "${@:2}"; }

i686-w64-mingw32-as --32 -o "$work/stub32.o" "$source_dir/stub.s"
x86_64-w64-mingw32-as -o "$work/stub64.o" "$source_dir/stub.s"

for rc in "$source_dir"/*.rc; do
  name=$(basename "$rc" .rc)
  windres i686 pe-i386 "$rc" "$work/$name.o"
  link i686 -o "$out/$name.exe" "$work/stub32.o" "$work/$name.o"
done
windres x86_64 pe-x86-64 "$source_dir/one_translation.rc" "$work/one_translation64.o"
link x86_64 -o "$out/pe32plus.exe" "$work/stub64.o" "$work/one_translation64.o"
link i686 --dll -o "$out/library.dll" "$work/stub32.o" "$work/one_translation.o"
link i686 -o "$out/no_resources.exe" "$work/stub32.o"
python3 - "$out/one_translation.exe" "$out/long_block.exe" <<'PATCH'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
key = "VS_VERSION_INFO".encode("utf-16-le")
at = image.index(key) - 6  # the root block's length field precedes its two other words
(length,) = struct.unpack_from("<H", image, at)
struct.pack_into("<H", image, at, length + 256)
open(sys.argv[2], "wb").write(image)
PATCH
