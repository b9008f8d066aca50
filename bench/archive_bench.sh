#!/usr/bin/env bash
# Archive benchmarks through the command-line host, each beside the peer a user would run:
#   ExtractArc of a zip, a 7z and a tar.gz of 20,000 small files   vs  7z x
#   ExtractArc of a tar, an ISO image and a xar of the same files  vs  7z x (xar: bsdtar -x)
#   ExtractArc of a zip of 100 zips of 100 files (nested)          vs  a shell loop of 7z x
#   PackDir to .7Z and .ZIP of the same 20,000 files               vs  7z a
# Prints hyperfine's medians, the ratio (ours / peer) and peak memory (GNU time).
#   bench/archive_bench.sh [BUILD_DIR]   (default build; needs hyperfine, 7z, /usr/bin/time)
set -euo pipefail
build=$(realpath "${1:-$(dirname "$0")/../build}")
host="$build/dorvane"
[ -x "$host" ] || { echo "build the project first: $host is missing" >&2; exit 1; }
work=$(mktemp -d /tmp/dorvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Making the data in $work ..."
mkdir -p tree
for d in $(seq 1 100); do
  mkdir -p "tree/d$d"
  for f in $(seq 1 200); do printf 'file %d of %d, some text to compress\n' "$f" "$d" > "tree/d$d/f$f.txt"; done
done
(cd tree && 7z a -bd -mmt=on ../small.zip . >/dev/null && 7z a -bd ../small.7z . >/dev/null &&
  tar -czf ../small.tar.gz . && tar -cf ../small.tar . && bsdtar --format xar -cf ../small.xar .)
xorriso -as mkisofs -quiet -R -J -o small.iso tree 2>/dev/null
mkdir -p nest
for z in $(seq 1 100); do (cd "tree/d$z" && 7z a -bd -tzip "$work/nest/inner$z.zip" f{1..100}.txt >/dev/null); done
(cd nest && 7z a -bd -tzip ../nested.zip . >/dev/null)

median() { # the median of a hyperfine JSON export, in seconds
  sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$1" | head -1
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

compare() { # name, our command, peer command, cleanup before each run
  local name=$1 ours=$2 peer=$3 prepare=$4
  hyperfine -N -w 1 -r 5 --prepare "$prepare" --export-json ours.json "$ours" >/dev/null 2>&1 ||
    hyperfine -w 1 -r 5 --prepare "$prepare" --export-json ours.json "$ours" >/dev/null
  hyperfine -w 1 -r 5 --prepare "$prepare" --export-json peer.json "$peer" >/dev/null
  local a b
  a=$(median ours.json)
  b=$(median peer.json)
  eval "$prepare"
  local ma mb
  ma=$(peak_kb bash -c "$ours")
  eval "$prepare"
  mb=$(peak_kb bash -c "$peer")
  printf '%-22s dorvane %8.3f s  peer %8.3f s  ratio %5.2f  peak %6d KB vs %6d KB\n' \
    "$name" "$a" "$b" "$(echo "$a / $b" | bc -l)" "$ma" "$mb"
}

for archive in small.zip small.7z; do
  compare "extract $archive" "$host ExtractArc $work/$archive $work/out" \
    "7z x -bd -y -o$work/out $work/$archive" "rm -rf $work/out"
done
for archive in small.tar small.iso; do
  compare "extract $archive" "$host ExtractArc $work/$archive $work/out" \
    "7z x -bd -y -o$work/out $work/$archive" "rm -rf $work/out"
done
compare "extract small.xar" "$host ExtractArc $work/small.xar $work/out" \
  "bash -c 'mkdir -p $work/out && bsdtar -xf $work/small.xar -C $work/out'" "rm -rf $work/out"
# 7z x of a .tar.gz stops at the tar; the peer unpacks the tar as well, as ExtractArc does.
compare "extract small.tar.gz" "$host ExtractArc $work/small.tar.gz $work/out" \
  "bash -c '7z x -bd -so $work/small.tar.gz | 7z x -bd -y -si -ttar -o$work/out >/dev/null'" \
  "rm -rf $work/out"
compare "nested zip of zips" "$host ExtractArc $work/nested.zip $work/out" \
  "bash -c 'cd $work && 7z x -bd -y -oout nested.zip >/dev/null && for z in out/*.zip; do 7z x -bd -y -oout \$z >/dev/null && rm \$z; done'" \
  "rm -rf $work/out"
compare "PackDir .7Z" "$host PackDir $work/tree $work/p.7z .7Z" \
  "bash -c 'cd $work/tree && 7z a -bd $work/p.7z . >/dev/null'" "rm -f $work/p.7z"
compare "PackDir .ZIP" "$host PackDir $work/tree $work/p.zip .ZIP" \
  "bash -c 'cd $work/tree && 7z a -bd -tzip $work/p.zip . >/dev/null'" "rm -f $work/p.zip"
