#!/usr/bin/env bash
# Builds the library and its tests (x86_64, and i386 unless DORVANE_SKIP_I386=1) and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
cmake -S . -B build -DDORVANE_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
if [ "${DORVANE_SKIP_I386:-0}" != 1 ]; then
  scripts/i386-engine.sh build-i386/engine >/dev/null
  cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i386-linux.cmake" -DDORVANE_TESTS=ON >/dev/null
  cmake --build build-i386 -j"$jobs"
  (cd build-i386 && ctest --output-on-failure -j"$jobs")
fi
