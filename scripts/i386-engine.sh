#!/usr/bin/env bash
# Unpacks Debian's i386 archive engine (p7zip-full:i386, which cannot be installed beside the
# x86_64 one) into a cache directory and prints the path of its 7z.so.
#   scripts/i386-engine.sh [CACHE_DIR]   (default build-i386/engine)
set -euo pipefail
cache=${1:-"$(dirname "$0")/../build-i386/engine"}
engine="$cache/root/usr/lib/p7zip/7z.so"
if [ ! -f "$engine" ]; then
  mkdir -p "$cache"
  (cd "$cache" && rm -f p7zip-full_*_i386.deb && apt-get download -q p7zip-full:i386 >/dev/null)
  dpkg -x "$cache"/p7zip-full_*_i386.deb "$cache/root"
fi
realpath "$engine"
