#!/usr/bin/env bash
# Makes the cabinet set of this folder with Wine's cabarc (package wine), the one tool here that
# spans cabinets (gcab cannot): big.bin (120,000 bytes of a fixed pattern) across
# three cabinets of at most 50,000 bytes (cabarc's smallest), small.txt ("small\n") after it.
#   make_cab_set.sh [OUTDIR]   (default: this script's folder)
set -euo pipefail
out=$(cd "${1:-$(dirname "$0")}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
cd "$work"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 251) & 0xFF for i in range(120000)))' >big.bin
printf 'small\n' >small.txt
touch -d @1700000000 big.bin small.txt
wine cabarc.exe -m none -d 50000 N 'set*.cab' big.bin small.txt >/dev/null
wineserver -w
cp set1.cab set2.cab set3.cab "$out/"
