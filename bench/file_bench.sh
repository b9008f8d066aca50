#!/usr/bin/env bash
# FileMD5 against md5sum and FLCript against cp, through the command-line host, on one file
# of DORVANE_BENCH_MIB MiB (1024 by default). Prints the medians, the ratios and the peak
# memory of each command, and the peak memory on a small file, which must be the same.
#   bench/file_bench.sh            (builds build/ first when it has no host)
#   DORVANE_BUILD=dir RUNS=n DORVANE_BENCH_MIB=n bench/file_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVANE_BUILD:-$root/build}
runs=${RUNS:-5}
size_mib=${DORVANE_BENCH_MIB:-1024}
for tool in hyperfine python3 md5sum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/deps.sh test" >&2; exit 1; }
done
if [ ! -x "$build/dorvane" ]; then
  cmake -S "$root" -B "$build" -DDORVANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target dorvane_cli >/dev/null
fi
host=$build/dorvane

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Making a ${size_mib} MiB file in $work"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/data"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$work/small"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/digest.json" \
  -n "dorvane FileMD5" "'$host' FileMD5 '$work/data'" \
  -n "md5sum" "md5sum '$work/data'"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/cipher.json" \
  -n "dorvane FLCript" "'$host' FLCript '$work/data' '$work/encrypted' BenchKey" \
  -n "cp" "cp '$work/data' '$work/copy'"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
memory=$(
  printf 'dorvane FileMD5=%s\n' "$(peak_kib "$host" FileMD5 "$work/data")"
  printf 'md5sum=%s\n' "$(peak_kib md5sum "$work/data")"
  printf 'dorvane FLCript=%s\n' "$(peak_kib "$host" FLCript "$work/data" "$work/encrypted" BenchKey)"
  printf 'cp=%s\n' "$(peak_kib cp "$work/data" "$work/copy")"
  printf 'dorvane FileMD5 16 MiB=%s\n' "$(peak_kib "$host" FileMD5 "$work/small")"
  printf 'dorvane FLCript 16 MiB=%s\n' "$(peak_kib "$host" FLCript "$work/small" "$work/small.out" BenchKey)"
)

python3 - "$work/digest.json" "$work/cipher.json" "$size_mib" <<PY
import json, sys
memory = dict(line.split("=", 1) for line in """$memory""".splitlines())
def medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}
size = int(sys.argv[3])
print(f"\nSummary, {size} MiB file (median of the runs; peak resident memory)")
for path, ours, peer, aim in ((sys.argv[1], "dorvane FileMD5", "md5sum", 1.05),
                              (sys.argv[2], "dorvane FLCript", "cp", 1.5)):
    m = medians(path)
    ratio = m[ours] / m[peer]
    for name in (ours, peer):
        print(f"  {name:18} {m[name]:8.3f} s  {size / m[name]:8.0f} MiB/s  {memory[name]:>7} KiB")
    verdict = "within" if ratio <= aim else "OUTSIDE"
    print(f"  ratio {ours} / {peer}: {ratio:.3f} ({verdict} the aim of {aim})")
print("  peak memory on 16 MiB: FileMD5 %s KiB, FLCript %s KiB"
      % (memory["dorvane FileMD5 16 MiB"], memory["dorvane FLCript 16 MiB"]))
PY
