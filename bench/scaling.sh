#!/usr/bin/env bash
# How ExtractArc's time and peak memory grow: a zip of 2,000, 20,000 and 200,000 files of 1 to
# 64 KiB (100 to a folder), and a zip of 10, 100 and 1,000 zips of 100 files each. Prints the
# median of the runs, the time per file or per nested archive, its growth against linear
# from the smallest size (1.00 is linear) and the peak memory.
#   bench/scaling.sh                 (builds build/ first when it has no host; DORVANE_BUILD, RUNS=n; SCALE_FILES, SCALE_NESTED change
#                                     the sizes, for instance SCALE_FILES="1000 10000")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVANE_BUILD:-$root/build}
runs=${RUNS:-3}
read -r -a file_counts <<<"${SCALE_FILES:-2000 20000 200000}"
read -r -a nested_counts <<<"${SCALE_NESTED:-10 100 1000}"
source "$root/bench/bench_setup.sh"
require_tools python3 7z bc /usr/bin/time
host=$(host_of "$build")
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"

measure() { # label, units, count, archive: prints the row, answers the seconds per unit
  local label=$1 units=$2 count=$3 archive=$4 times=() peak=0
  for _ in $(seq 1 "$runs"); do
    rm -rf out
    local start end kib
    start=$(date +%s.%N)
    kib=$(/usr/bin/time -f %M "$host" ExtractArc "$work/$archive" "$work/out/" 2>&1 >/dev/null | tail -1)
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  rm -rf out
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  per=$(echo "$median / $count" | bc -l)
  printf '%-10s %8d %-8s %8.3f s  %8.3f ms per %-8s peak %6d KiB' "$label" "$count" "$units" \
    "$median" "$(echo "$per * 1000" | bc -l)" "${units%s}" "$peak"
}

first=""
for files in "${file_counts[@]}"; do
  rm -rf tree small.zip
  python3 "$root/bench/make_corpus.py" tree "$files" $(((files + 99) / 100))
  (cd tree && 7z a -bd -tzip ../small.zip . >/dev/null)
  measure "zip" files "$files" small.zip
  [ -n "$first" ] || first=$per
  printf '  growth %.2f\n' "$(echo "$per / $first" | bc -l)"
done
rm -rf tree small.zip

python3 "$root/bench/make_corpus.py" tree 20000 200
first=""
for nested in "${nested_counts[@]}"; do
  rm -rf stage nest nested.zip
  mkdir -p stage nest
  for i in $(seq 1 "$nested"); do
    mkdir -p "stage/n$i"
    ln "tree/d$(((i - 1) % 200 + 1))"/* "stage/n$i/"
    (cd stage && 7z a -bd -tzip -mx1 "../nest/inner$i.zip" "n$i" >/dev/null)
    rm -rf "stage/n$i"
  done
  (cd nest && 7z a -bd -tzip -mx0 ../nested.zip . >/dev/null)
  rm -rf nest
  measure "nested" archives "$nested" nested.zip
  [ -n "$first" ] || first=$per
  printf '  growth %.2f\n' "$(echo "$per / $first" | bc -l)"
done
