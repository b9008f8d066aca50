# Sourced by the benchmarks: require_tools TOOL... stops when one is missing; host_of BUILD
# builds the command-line host there when it is missing and prints its path.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: scripts/deps.sh bench" >&2; exit 1; }
  done
}
host_of() {
  if [ ! -x "$1/dorvane" ]; then
    cmake -S "$root" -B "$1" -DDORVANE_TESTS=OFF >/dev/null
    cmake --build "$1" -j6 --target dorvane_cli >/dev/null
  fi
  echo "$1/dorvane"
}
