#!/usr/bin/env bash
# Unpacks Debian's i386 archive engine (p7zip-full:i386, which cannot be installed beside the
# x86_64 one) and its RAR codec (p7zip-rar:i386, into Codecs/ beside the engine) into a cache
# directory and prints the path of its 7z.so.
#   scripts/i386-engine.sh [CACHE_DIR]   (default build-i386/engine)
set -euo pipefail
cache=${1:-"$(dirname "$0")/../build-i386/engine"}
engine="$cache/root/usr/lib/p7zip/7z.so"
unpack() {
  local package=$1
  (cd "$cache" && rm -f "${package}"_*_i386.deb && apt-get download -q "$package:i386" >/dev/null)
  dpkg -x "$cache/${package}"_*_i386.deb "$cache/root"
}
mkdir -p "$cache"
[ -f "$engine" ] || unpack p7zip-full
[ -f "$cache/root/usr/lib/p7zip/Codecs/Rar.so" ] || unpack p7zip-rar
realpath "$engine"
