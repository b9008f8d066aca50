#!/usr/bin/env bash
# Installs the Debian packages a build needs, or tells which line to run.
#   scripts/deps.sh build   what building and running the library needs
#   scripts/deps.sh test    what the tests need as well (archive tools, i386 libraries, locales)
#   scripts/deps.sh windows what the Windows build and its tests under Wine need (the test
#                           tools included)
#   scripts/deps.sh bench   what the benchmarks need: the peers they compare with
set -euo pipefail

# dpkg-dev and file: cpack's .deb (dpkg-shlibdeps finds the libraries it depends on).
# libisal-dev and zlib1g-dev: the gzip decoders (ISA-L's inflater, zlib's where it is absent).
BUILD_PACKAGES=(cmake g++ make libssl-dev libarchive-dev zlib1g-dev libisal-dev p7zip-full
  p7zip-rar dpkg-dev file)
# lintian: the package test judges the .deb with it.
TEST_PACKAGES=(g++-multilib libssl-dev:i386 libarchive-dev:i386 zlib1g-dev:i386 libgtest-dev
  libbenchmark-dev clang libclang-rt-14-dev hyperfine locales time python3 pkgconf lintian
  gzip bzip2 xz-utils zip unzip gcab xorriso arj jlha-utils ncompress libarchive-tools rpm msitools rar unar
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686)
# googletest: its sources are built with the cross compiler; the x86-64 binutils make the
# PE32+ test executable of FileVers; wine32 is the i386 package; npm fetches the Windows
# engine (scripts/windows-engine.sh).
# 7zip is the newer 7-Zip (7zz), the fastest of the 7-Zip peers; pigz -dc is the floor of
# gzip decoding.
BENCH_PACKAGES=(python3 time coreutils bc libarchive-tools tar gzip 7zip pigz)
WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64 mingw-w64-tools googletest wine wine32 npm)

want=("${BUILD_PACKAGES[@]}")
needs_i386=0
case "${1:-build}" in
  build) ;;
  test) want+=("${TEST_PACKAGES[@]}"); needs_i386=1 ;;
  # The Windows tests read archives the test tools make on this side.
  windows) want+=("${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"); needs_i386=1 ;;
  bench) want+=("${BENCH_PACKAGES[@]}") ;;
  *) echo "usage: $0 [build|test|windows|bench]" >&2; exit 2 ;;
esac

# The text conversion tests run under these locales.
TEST_LOCALES=("en_US.UTF-8 UTF-8" "ru_RU.UTF-8 UTF-8" "ru_RU.CP1251 CP1251")

ensure_test_locales() {
  [ $needs_i386 -eq 1 ] || return 0
  locale -a 2>/dev/null | grep -qix 'ru_RU.cp1251' && locale -a | grep -qix 'en_US.utf8' &&
    locale -a | grep -qix 'ru_RU.utf8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locales. Run as root: add ${TEST_LOCALES[*]} to /etc/locale.gen; locale-gen" >&2
    return 1
  fi
  for entry in "${TEST_LOCALES[@]}"; do
    grep -qx "$entry" /etc/locale.gen 2>/dev/null || echo "$entry" >>/etc/locale.gen
  done
  locale-gen >/dev/null
}

# p7zip-rar (the engine's RAR codec) is in Debian's non-free component, which a stock
# installation does not list: a sources entry of its own adds it, from the same archive and
# suites as the entry of the main component.
NON_FREE_SOURCES=/etc/apt/sources.list.d/dorvane-non-free.sources

non_free_listed() {
  # non-free-firmware, in a stock installation's sources, is another component.
  grep -rqsE '^[^#]*[[:space:]]non-free([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/
}

# Prints "URI|SUITES" of the first entry of Debian's main archive.
main_archive() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '/^URIs:/ { uri = $2 } /^Suites:/ { $1 = ""; suites = substr($0, 2) }
         /^$/ { if (uri ~ /debian\/?$/ && suites != "") { print uri "|" suites; exit } uri = ""; suites = "" }
         END { if (uri ~ /debian\/?$/ && suites != "") print uri "|" suites }' "$file" | head -n 1
  done | head -n 1
  [ -f /etc/apt/sources.list ] || return 0
  awk '$1 == "deb" { if ($2 ~ /^\[/) { while ($2 !~ /\]$/) { $2 = ""; $0 = $0 } $2 = ""; $0 = $0 } }
       $1 == "deb" && $2 ~ /debian\/?$/ { suites = suites (suites ? " " : "") $3; uri = $2 }
       END { if (uri) print uri "|" suites }' /etc/apt/sources.list
}

enable_non_free() {
  non_free_listed && return 0
  local found uri suites
  found=$(main_archive | head -n 1)
  if [ -z "$found" ]; then
    echo "No Debian archive found in /etc/apt/sources.list*; add the non-free component by hand" >&2
    return 1
  fi
  uri=${found%%|*}
  suites=${found#*|}
  cat >"$NON_FREE_SOURCES" <<SOURCES
# Added by Dorvane's scripts/deps.sh: the non-free component, for p7zip-rar.
Types: deb
URIs: $uri
Suites: $suites
Components: non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
}

missing=()
for package in "${want[@]}"; do
  # An npm that came with another Node.js package serves as well as Debian's.
  [ "$package" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locales
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run as root:" >&2
  non_free_listed || echo "  (add Debian's non-free component to the apt sources for p7zip-rar and rar)" >&2
  [ $needs_i386 -eq 1 ] && echo "  dpkg --add-architecture i386 && apt-get update" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if [ $needs_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
enable_non_free
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
ensure_test_locales
