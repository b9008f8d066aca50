#!/usr/bin/env bash
# FLCript against cp and dd bs=256k, FileMD5 against md5sum (warm, and cold: the file dropped
# from the page cache before each run), through the command-line host, on one file of
# DORVANE_BENCH_MIB MiB (1024 by default), in interleaved rounds (see interleave.py), with
# the aim beside each ratio. Then the peak memory on a 16 MiB file, which must be the same.
#   bench/file_bench.sh            (builds build/ first when it has no host)
#   DORVANE_BUILD=dir PAIRS=n DORVANE_BENCH_MIB=n bench/file_bench.sh
#   DORVANE_BASELINE=dir   (an earlier build, timed in the same rounds as "before")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVANE_BUILD:-$root/build}
size_mib=${DORVANE_BENCH_MIB:-1024}
source "$root/bench/bench_setup.sh"
require_tools python3 md5sum dd /usr/bin/time
host=$(host_of "$build")
before_host=
if [ -n "${DORVANE_BASELINE:-}" ]; then before_host=$(host_of "$(realpath "$DORVANE_BASELINE")"); fi
interleave=$root/bench/interleave.py

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Making a ${size_mib} MiB file in $work (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/data"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/small"
# dd with nocache and no count asks the kernel to drop the file's cached pages.
uncache="dd if=$work/data iflag=nocache count=0 status=none"
known_digest=$(md5sum "$work/data" | cut -c1-32 | tr a-f A-F)
# The rows' commands through the earlier build, when there is one.
cipher_before=() digest_before=()
if [ -n "$before_host" ]; then
  cipher_before=(--before "$before_host FLCript $work/data $work/out BenchKey")
  digest_before=(--before "$before_host FileMD5 $work/data")
fi

echo
echo "ratio = dorvane time / peer time, median of the rounds' ratios; the aim is for the fastest peer unless named"
python3 "$interleave" --name "FLCript ${size_mib} MiB" --aim 1.25 \
  --prepare "rm -f $work/out" --ours "$host FLCript $work/data $work/out BenchKey" \
  "${cipher_before[@]}" \
  --check "[ \$(stat -c %s $work/out) -eq $((size_mib * 1024 * 1024)) ]" \
  --peer "cp=cp $work/data $work/out" --aim-peer cp \
  --peer "dd-256k=dd if=$work/data of=$work/out bs=256k status=none"
python3 "$interleave" --name "FileMD5 ${size_mib} MiB warm" --aim "keep 0.97" \
  --ours "$host FileMD5 $work/data" --peer "md5sum=md5sum $work/data" \
  "${digest_before[@]}" \
  --check "[ \"\$($host FileMD5 $work/data)\" = $known_digest ]"
python3 "$interleave" --name "FileMD5 ${size_mib} MiB cold" --aim "keep 0.99" --prepare "$uncache" \
  --ours "$host FileMD5 $work/data" --peer "md5sum=md5sum $work/data" \
  "${digest_before[@]}"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory on 16 MiB (flat when it equals the peak above):" \
  "FileMD5 $(peak_kib "$host" FileMD5 "$work/small") KiB," \
  "FLCript $(peak_kib "$host" FLCript "$work/small" "$work/small.out" BenchKey) KiB"
