#!/usr/bin/env bash
# How ExtractArc's time and peak memory grow: a zip of 2,000, 20,000 and 200,000 files of 1 to
# 64 KiB (100 to a folder), and a zip of 10, 100 and 1,000 zips of 100 files each, beside the
# peers on the same input (bsdtar -xf and 7z x; a bash loop of 7z x, find and rm). Prints for
# each the median of the interleaved runs, the time per file or per nested archive, its growth
# against linear from the smallest size and from the size before (1.00 is linear), and the
# peak memory.
#   bench/scaling.sh                 (builds build/ first when it has no host; DORVANE_BUILD, RUNS=n; SCALE_FILES, SCALE_NESTED change
#                                     the sizes, for instance SCALE_FILES="1000 10000"; an empty
#                                     one leaves its part out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${DORVANE_BUILD:-$root/build}")  # the runs start in a scratch directory
runs=${RUNS:-3}
read -r -a file_counts <<<"${SCALE_FILES-2000 20000 200000}"
read -r -a nested_counts <<<"${SCALE_NESTED-10 100 1000}"
source "$root/bench/bench_setup.sh"
require_tools python3 7z bc /usr/bin/time
host=$(host_of "$build")
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The peers a user would otherwise run on the same input: bsdtar and 7z for a zip of files,
# a bash loop of 7z x, find and rm for nested zips.
cat >loop.sh <<'LOOP'
#!/usr/bin/env bash
set -e
top=$1 out=$2
7z x -bd -y -o"$out" "$top" >/dev/null
while found=$(find "$out" -type f -iname '*.zip') && [ -n "$found" ]; do
  while IFS= read -r archive; do
    7z x -bd -y -o"$out" "$archive" >/dev/null
    rm -f "$archive"
  done <<<"$found"
done
LOOP
chmod +x loop.sh
file_peers=("7z x=7z x -bd -y -o$work/out $work/small.zip")
command -v bsdtar >/dev/null && file_peers+=("bsdtar=mkdir -p $work/out && bsdtar -xf $work/small.zip -C $work/out")
nested_peers=("7z loop=$work/loop.sh $work/nested.zip $work/out")

declare -A first_per previous_per
measure() { # kind, units, count, archive, peers (label=command)...: a row for us and each peer
  local kind=$1 units=$2 count=$3 archive=$4
  shift 4
  local commands=("dorvane=$host ExtractArc $work/$archive $work/out/" "$@")
  declare -A times peaks
  # Interleaved: each round runs every command once, so the machine's load falls on all alike.
  for _ in $(seq 1 "$runs"); do
    for entry in "${commands[@]}"; do
      local label=${entry%%=*} command=${entry#*=} start end status kib
      rm -rf out
      start=$(date +%s.%N)
      read -r status kib < <(/usr/bin/time -f '%x %M' bash -c "$command" 2>&1 >/dev/null | tail -1)
      end=$(date +%s.%N)
      # A run that failed measured nothing: say so instead of printing its time.
      [ "$status" = 0 ] || { echo "$label failed (exit $status): $command" >&2; exit 1; }
      times[$label]+="$(echo "$end - $start" | bc -l) "
      [ "$kib" -gt "${peaks[$label]:-0}" ] && peaks[$label]=$kib
    done
  done
  rm -rf out
  for entry in "${commands[@]}"; do
    local label=${entry%%=*} median per key
    median=$(printf '%s\n' ${times[$label]} | sort -g | sed -n "$(((runs + 1) / 2))p")
    per=$(echo "$median / $count" | bc -l)
    key="$kind $label"
    [ -n "${first_per[$key]:-}" ] || first_per[$key]=$per
    printf '%-7s %-8s %8d %-8s %8.3f s %8.3f ms per %-7s peak %7d KiB  growth %.2f' "$kind" \
      "$label" "$count" "$units" "$median" "$(echo "$per * 1000" | bc -l)" "${units%s}" \
      "${peaks[$label]}" "$(echo "$per / ${first_per[$key]}" | bc -l)"
    # Against the size before: the start-up cost of a run weighs on the smallest size only.
    if [ -n "${previous_per[$key]:-}" ]; then
      printf '  step %.2f' "$(echo "$per / ${previous_per[$key]}" | bc -l)"
    fi
    printf '\n'
    previous_per[$key]=$per
  done
}

echo "growth: time per unit against the smallest size; step: against the size before (1.00 is linear)"
for files in "${file_counts[@]}"; do
  rm -rf tree small.zip
  python3 "$root/bench/make_corpus.py" tree "$files" $(((files + 99) / 100))
  (cd tree && 7z a -bd -tzip ../small.zip . >/dev/null)
  rm -rf tree  # not kept in the page cache beside the output
  measure "zip" files "$files" small.zip "${file_peers[@]}"
done
rm -rf small.zip

if [ ${#nested_counts[@]} -gt 0 ]; then python3 "$root/bench/make_corpus.py" tree 20000 200; fi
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
  measure "nested" archives "$nested" nested.zip "${nested_peers[@]}"
done
