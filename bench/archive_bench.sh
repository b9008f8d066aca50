#!/usr/bin/env bash
# Archive benchmarks through the command-line host, each beside the peers a user would run,
# in interleaved rounds (see interleave.py), the aim printed beside each ratio:
#   ExtractArc of a zip, a 7z and a tar.gz of the tree          vs bsdtar -xf, 7z x, 7zz x, tar
#   ExtractArc of a tar and an ISO image of the tree             vs 7z x, 7zz x
#   ExtractArc of a xar of the tree                              vs bsdtar -xf
#   ExtractArc of a .gz of one file of GZ_MIB MiB of mixed content vs 7z x, gzip -dc, pigz -dc
#   ExtractArc of a zip of NESTED zips of 100 files each       vs a bash loop of 7zz x, find, rm
#   ExtractArc of a chain of zips CHAIN deep, 100 files each   vs the same loop
#   PackDir of PACK_FILES files of the tree to .7Z and .ZIP     vs 7z a, 7zz a, bsdtar
# The tree is FILES files of 1 to 64 KiB, 100 to a folder (20,000 in 200 folders by default);
# packing takes the first PACK_FILES of them (2,000), as LZMA needs about a second per MiB.
#
#   bench/archive_bench.sh [BUILD_DIR]        (default build/; builds the host when missing)
#   DORVANE_BENCH_FILES=n DORVANE_BENCH_NESTED=n DORVANE_BENCH_CHAIN=n DORVANE_BENCH_PACK_FILES=n
#   DORVANE_BENCH_GZ_MIB=n (the .gz's file, 512 MiB)
#   PAIRS=n (rounds, 5)  PACK_PAIRS=n (rounds of the packing rows, 2)
#   DORVANE_BENCH_ROWS="zip 7z tgz gz nested chain pack"   (the rows to run; all by default)
#   DORVANE_BASELINE=dir   (an earlier build, timed in the same rounds as "before")
# Beside the zip, 7z and tar.gz rows, the floor measured in the same rounds and ours as a share
# of it: 7z `7zz t` (decoding alone, all threads); tar.gz and .gz `pigz -dc >/dev/null`; zip the larger
# of `7zz t` on one core spread over the cores the process may use, and a `cp -r` of the tree
# on that many processes (writing alone). Run the script under taskset to pin it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-${DORVANE_BUILD:-$root/build}}")
files=${DORVANE_BENCH_FILES:-20000}
nested=${DORVANE_BENCH_NESTED:-100}
chain=${DORVANE_BENCH_CHAIN:-20}
gz_mib=${DORVANE_BENCH_GZ_MIB:-512}
rows=" ${DORVANE_BENCH_ROWS:-zip 7z tgz gz tar iso xar nested chain pack} "
pack_pairs=${PACK_PAIRS:-2}
pack_files=${DORVANE_BENCH_PACK_FILES:-2000}
source "$root/bench/bench_setup.sh"
require_tools python3 7z bsdtar tar /usr/bin/time
host=$(host_of "$build")
before_host=
if [ -n "${DORVANE_BASELINE:-}" ]; then before_host=$(host_of "$(realpath "$DORVANE_BASELINE")"); fi
# The cores this process may use (nproc follows the affinity mask).
cores=$(nproc)
# The newer 7-Zip (Debian's package 7zip) is the fastest of the 7-Zip peers where it exists.
loop_tool=7z
command -v 7zz >/dev/null && loop_tool=7zz
interleave=$root/bench/interleave.py

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
wants() { [[ $rows == *" $1 "* ]]; }
count_files() { [ "$(find "$1" -type f | wc -l)" -eq "$2" ] || { echo "$1: not $2 files" >&2; exit 1; }; }
seven_peers() { # label=command for 7z and, where installed, 7zz: TOOL in $1 is the program
  printf '%s\n' "7z=${1//TOOL/7z}"
  if command -v 7zz >/dev/null; then printf '%s\n' "7zz=${1//TOOL/7zz}"; fi
}

echo "Making $files files in $work (machine load: $(cut -d' ' -f1-3 /proc/loadavg), $cores cores) ..."
folders=$(((files + 99) / 100))
python3 "$root/bench/make_corpus.py" tree "$files" "$folders"
# Only the archives the rows need: a 7z of 20,000 files takes minutes to make.
if wants zip; then (cd tree && 7z a -bd -tzip ../small.zip . >/dev/null); fi
if wants 7z; then (cd tree && 7z a -bd ../small.7z . >/dev/null); fi
if wants tgz; then (cd tree && tar -czf ../small.tar.gz .); fi
# The rows read through libarchive on POSIX.
if wants tar; then (cd tree && tar -cf ../small.tar .); fi
if wants iso; then xorriso -as mkisofs -quiet -R -J -o small.iso tree 2>/dev/null; fi
if wants xar; then (cd tree && bsdtar --format xar -cf ../small.xar .); fi
# One file in one gzip member, its name stored: pigz writes a single member too.
if wants gz; then
  python3 "$root/bench/make_corpus.py" --mixed mixed "$gz_mib"
  if command -v pigz >/dev/null; then pigz -c mixed >big.gz; else gzip -c mixed >big.gz; fi
fi

# Nested: each inner zip holds a folder of its own (n1/, n2/, ...), so outputs never collide.
if wants nested; then
  mkdir -p stage nest
  for i in $(seq 1 "$nested"); do
    mkdir -p "stage/n$i"
    ln "tree/d$(((i - 1) % folders + 1))"/* "stage/n$i/"
    (cd stage && 7z a -bd -tzip -mx1 "../nest/inner$i.zip" "n$i" >/dev/null)
  done
  (cd nest && 7z a -bd -tzip -mx0 ../nested.zip . >/dev/null)
  rm -rf stage nest
fi
# A chain: level k holds its folder c<k>/ of 100 files and the zip of level k+1.
if wants chain; then
  mkdir -p stage
  for k in $(seq "$chain" -1 1); do
    mkdir -p "stage/c$k"
    ln "tree/d$(((k - 1) % folders + 1))"/* "stage/c$k/"
    inner=()
    [ "$k" -lt "$chain" ] && inner=("level$((k + 1)).zip")
    (cd stage && 7z a -bd -tzip -mx1 "level$k.zip" "c$k" "${inner[@]}" >/dev/null &&
      rm -rf "c$k" "${inner[@]}")
  done
  mv stage/level1.zip chain.zip
  rm -rf stage
fi

# The peer of nested extraction: extract, then find archives and extract each in turn.
cat >loop.sh <<'LOOP'
#!/usr/bin/env bash
set -e
tool=$1 top=$2 out=$3
"$tool" x -bd -y -o"$out" "$top" >/dev/null
while found=$(find "$out" -type f -iname '*.zip') && [ -n "$found" ]; do
  while IFS= read -r archive; do
    "$tool" x -bd -y -o"$out" "$archive" >/dev/null
    rm -f "$archive"
  done <<<"$found"
done
LOOP
chmod +x loop.sh

echo
echo "ratio = dorvane time / peer time, median of the rounds' ratios; the aim is for the fastest peer"
row() { # name, aim, preparation, our command, check, peers (label=command)...
  local name=$1 aim=$2 prepare=$3 ours=$4 check=$5
  shift 5
  local peer_args=()
  for peer in "$@"; do peer_args+=(--peer "$peer"); done
  [ -z "${AIM_PEER:-}" ] || peer_args+=(--aim-peer "$AIM_PEER")
  [ -z "$before_host" ] || peer_args+=(--before "${ours/#"$host"/$before_host}")
  local extra=()
  [ -z "${FLOORS:-}" ] || mapfile -t extra <<<"$FLOORS"
  python3 "$interleave" --name "$name" --aim "$aim" --prepare "$prepare" --ours "$ours" \
    --check "$check" "${peer_args[@]}" "${extra[@]}"
}
extract_row() { # name, archive, expected files, aim, peers...
  local name=$1 archive=$2 expected=$3 aim=$4
  shift 4
  row "$name" "$aim" "rm -rf $work/out" "$host ExtractArc $work/$archive $work/out/" \
    "$(declare -f count_files); count_files $work/out $expected" "$@"
}

if wants zip; then
  mapfile -t sevens < <(seven_peers "TOOL x -bd -y -o$work/out $work/small.zip")
  # Writing alone: the folders of the tree copied on as many processes as there are cores.
  zip_floors="--floor
cp -r x$cores=mkdir -p $work/out && cd $work/tree && printf '%s\0' * | xargs -0 -P$cores -I{} cp -r {} $work/out/"
  # Decoding alone: one core, spread over the cores (the archive's files are independent).
  if command -v 7zz >/dev/null; then
    zip_floors+="
--floor
7zz t -mmt1=7zz t -bd -mmt1 $work/small.zip >/dev/null
--spread
7zz t -mmt1=$cores"
  fi
  # The aim is for bsdtar: 0.2, reached once plain deflate items were decoded by ISA-L.
  FLOORS=$zip_floors AIM_PEER=bsdtar extract_row "ExtractArc zip" small.zip "$files" 0.2 \
    "bsdtar=mkdir -p $work/out && bsdtar -xf $work/small.zip -C $work/out" "${sevens[@]}"
fi
if wants 7z; then
  mapfile -t sevens < <(seven_peers "TOOL x -bd -y -o$work/out $work/small.7z")
  seven_floor=
  if command -v 7zz >/dev/null; then seven_floor="--floor
7zz t=7zz t -bd $work/small.7z >/dev/null"; fi
  # The aim: 0.9 of the fastest 7-Zip, reached once small files were written on several
  # threads while the engine decodes.
  FLOORS=$seven_floor extract_row "ExtractArc 7z" small.7z "$files" 0.9 "${sevens[@]}"
fi
if wants tgz; then
  tgz_peers=("bsdtar=mkdir -p $work/out && bsdtar -xf $work/small.tar.gz -C $work/out"
    "tar=mkdir -p $work/out && tar -xzf $work/small.tar.gz -C $work/out"
    "$loop_tool=$loop_tool x -bd -so $work/small.tar.gz | $loop_tool x -bd -y -si -ttar -o$work/out")
  # The floor: the gzip decoded and thrown away, no file written; the aim is for bsdtar (0.38
  # measured once the gzip was decoded by ISA-L, 0.42 of the floor).
  tgz_floor=
  if command -v pigz >/dev/null; then tgz_floor="--floor
pigz -dc=pigz -dc $work/small.tar.gz >/dev/null"; fi
  FLOORS=$tgz_floor AIM_PEER=bsdtar extract_row "ExtractArc tar.gz" small.tar.gz "$files" 0.5 "${tgz_peers[@]}"
fi
if wants gz; then
  mapfile -t sevens < <(seven_peers "TOOL x -bd -y -o$work/out $work/big.gz")
  gz_peers=("gzip=mkdir -p $work/out && gzip -dc $work/big.gz >$work/out/mixed" "${sevens[@]}")
  gz_floor=
  if command -v pigz >/dev/null; then
    gz_peers+=("pigz=mkdir -p $work/out && pigz -dc $work/big.gz >$work/out/mixed")
    gz_floor="--floor
pigz -dc=pigz -dc $work/big.gz >/dev/null"
  fi
  # The aim: 0.51 of pigz measured once the inflater decoded the file (0.48 of the floor), with
  # room for a shared machine.
  FLOORS=$gz_floor row "ExtractArc .gz, $gz_mib MiB" 0.6 "rm -rf $work/out" \
    "$host ExtractArc $work/big.gz $work/out/" "cmp $work/out/mixed $work/mixed" "${gz_peers[@]}"
fi
# Aims: the ratios measured once the files of these rows were written on several threads
# (tar and ISO against 7z x, xar against bsdtar, which 7z does not beat there), the slower of
# two runs on a shared machine: they grow as other work takes the cores.
for format in tar iso; do
  if wants "$format"; then
    aim="keep 0.56"
    [ "$format" = iso ] && aim="keep 0.61"
    mapfile -t sevens < <(seven_peers "TOOL x -bd -y -o$work/out $work/small.$format")
    extract_row "ExtractArc $format" "small.$format" "$files" "$aim" "${sevens[@]}"
  fi
done
if wants xar; then
  extract_row "ExtractArc xar" small.xar "$files" "keep 0.80" \
    "bsdtar=mkdir -p $work/out && bsdtar -xf $work/small.xar -C $work/out"
fi
if wants nested; then
  extract_row "nested: $nested zips of 100" nested.zip $((nested * 100)) 0.4 \
    "loop $loop_tool=$work/loop.sh $loop_tool $work/nested.zip $work/out"
fi
if wants chain; then
  extract_row "nested: a chain $chain deep" chain.zip $((chain * 100)) 0.4 \
    "loop $loop_tool=$work/loop.sh $loop_tool $work/chain.zip $work/out"
fi
if wants pack; then
  export PAIRS=$pack_pairs
  mkdir pack
  for d in $(seq 1 $(((pack_files + 99) / 100))); do
    if [ -d "tree/d$d" ]; then cp -al "tree/d$d" pack/; fi
  done
  mapfile -t sevens < <(seven_peers "cd $work/pack && TOOL a -bd $work/p.7z .")
  row "PackDir 7z, $pack_files files" "keep 0.99" "rm -f $work/p.7z" \
    "$host PackDir $work/pack $work/p.7z .7Z" "7z t $work/p.7z >/dev/null" "${sevens[@]}"
  mapfile -t sevens < <(seven_peers "cd $work/pack && TOOL a -bd -tzip $work/p.zip .")
  row "PackDir zip, $pack_files files" "keep 1.00" "rm -f $work/p.zip" \
    "$host PackDir $work/pack $work/p.zip .ZIP" "7z t $work/p.zip >/dev/null" "${sevens[@]}" \
    "bsdtar=cd $work/pack && bsdtar --format zip -cf $work/p.zip ."
fi
