#!/usr/bin/env bash
# Builds the library and the command-line host, then runs ./build/dorvane with the arguments:
#   scripts/run.sh describe
#   scripts/run.sh GUID
# Installs missing Debian packages when run as root, else prints the apt-get line to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build

build="$root/build"
log="$build/run-build.log"
mkdir -p "$build"
# Tests are off unless scripts/test.sh turned them on in this build directory.
configure=(cmake -S "$root" -B "$build")
if ! { "${configure[@]}" && cmake --build "$build" -j"$(nproc)" --target dorvane_cli; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "scripts/run.sh: the build failed (log: $log)" >&2
  exit 1
fi
exec "$build/dorvane" "$@"
