#!/usr/bin/env bash
# Builds the 32-bit Windows library, host and tests in build-win32 with the MinGW-w64 cross
# compiler, puts the Windows archive engine beside the library (scripts/windows-engine.sh) and
# runs the tests under Wine in a fresh, throw-away Wine prefix, headless.
#   DORVANE_WINEPREFIX=dir  reuse that prefix instead (it is then kept)
#   DORVANE_JOBS=n          build and test jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=${DORVANE_JOBS:-$(nproc)}

if [ -n "${DORVANE_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$DORVANE_WINEPREFIX
else
  WINEPREFIX=$(mktemp -d /tmp/dorvane-wine.XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Make the prefix once before anything runs in it, so parallel first starts do not race.
wineboot --init >/dev/null 2>&1
wineserver -w

cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DDORVANE_TESTS=ON >/dev/null
cmake --build build-win32 -j"$jobs"
# The official engine beside dorvane.dll, as a user deploys it; the archive tests run on it.
scripts/windows-engine.sh build-win32
# Under heavy parallel load Wine now and then crashes a program as it exits, after its tests
# passed; a failed test is run once more, so only a failure that repeats counts.
(cd build-win32 && ctest --output-on-failure -j"$jobs" --repeat until-pass:2)
