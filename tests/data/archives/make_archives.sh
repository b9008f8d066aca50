#!/usr/bin/env bash
# Builds one real archive per row of the format table, with the real tools, from a small
# content tree it makes itself: x.txt, sub/y.txt and тест.txt (a Cyrillic name).
#
#   make_archives.sh OUTDIR          make the archives in OUTDIR and list them
#   make_archives.sh --check OUTDIR  make them, then open each one with 7z (bsdtar for RAR)
#                                    and check the format it is read as
#
# Which tool makes which file (Debian package in brackets):
#   a.7z                     7z a                          [p7zip-full]
#   a.zip, a.jar, a.xpi      zip -r                        [zip]
#   a-7z.zip                 7z a -tzip                    [p7zip-full]
#   a.tar                    bsdtar --format ustar         [libarchive-tools]
#   a.tar.gz, a.tgz          gzip -N (stores the name a.tar) [gzip]
#   a.gz                     gzip -n of x.txt (no stored name)
#   a.bz2 (x.txt), a.tbz2, a.tbz (a.tar)  bzip2           [bzip2]
#   a.Z (x.txt), a.taz (a.tar)            compress        [ncompress]
#   a.lzma (x.txt)           xz --format=lzma              [xz-utils]
#   a.lzma86 (x.txt)         a filter byte 0 (no x86 filter) before xz's lzma output, which is
#                            the LZMA properties (5 bytes), the size (8) and the raw stream
#   a.arj                    arj a -r                      [arj]
#   a.lzh                    lha a, without the Cyrillic name: jlha writes every non-ASCII
#                            character of a name as "?"          [jlha-utils]
#   a.cab                    gcab -c                       [gcab]
#   a.iso                    xorriso -as mkisofs -J -R     [xorriso]
#   a.xar                    bsdtar --format xar; it stores the Cyrillic name base64-encoded
#                            (enctype="base64"), which 7z lists undecoded  [libarchive-tools]
#   a.rpm                    rpmbuild -bb of a noarch package holding the tree below
#                            opt/dorvane-test/; 7z gives its payload as one .cpio.gz item  [rpm]
#   a.msi                    msibuild, the files as streams [msitools]
#   *.rar                    copied from ../rar (made by the RAR tool; see its README.md)
set -euo pipefail

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--check] OUTDIR" >&2
  exit 2
fi

script_dir=$(cd "$(dirname "$0")" && pwd)
rar_fixtures="$script_dir/../rar"
mkdir -p "$1"
out=$(cd "$1" && pwd)

# Names must reach the tools as UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
# Archives are the same from run to run where the tools allow it.
export TZ=UTC SOURCE_DATE_EPOCH=1700000000

need() {
  local missing=()
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  if [ ${#missing[@]} -ne 0 ]; then
    echo "$0: missing tools: ${missing[*]} (install them with scripts/deps.sh test)" >&2
    exit 1
  fi
}
need 7z zip gzip bzip2 compress xz arj lha gcab xorriso bsdtar rpmbuild msibuild

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/sub"
printf 'x content\n' > "$tree/x.txt"
printf 'y content\n' > "$tree/sub/y.txt"
printf 'cyrillic content\n' > "$tree/тест.txt"
touch -d @1700000000 "$tree/x.txt" "$tree/sub/y.txt" "$tree/тест.txt" "$tree/sub"
files=(x.txt sub/y.txt тест.txt)

rm -f "$out"/a.* "$out"/a-7z.zip

make_container_archives() {
  cd "$tree"
  7z a -bd -bso0 "$out/a.7z" "${files[@]}"
  zip -q -X -r "$out/a.zip" "${files[@]}"
  7z a -bd -bso0 -tzip "$out/a-7z.zip" "${files[@]}"
  zip -q -X -r "$out/a.jar" "${files[@]}"
  zip -q -X -r "$out/a.xpi" "${files[@]}"
  bsdtar --format ustar -cf "$out/a.tar" "${files[@]}"
  # arj keeps 8-bit names as they are, so the Cyrillic name stays UTF-8 bytes.
  arj a -r -y "$out/a.arj" "${files[@]}" >/dev/null
  lha a "$out/a.lzh" x.txt sub/y.txt >/dev/null
  gcab -c "$out/a.cab" "${files[@]}"
  xorriso -as mkisofs -quiet -J -R -o "$out/a.iso" . 2>/dev/null
  bsdtar --format xar -cf "$out/a.xar" "${files[@]}"
  msibuild "$out/a.msi" -a x.txt x.txt -a y.txt sub/y.txt
  cd - >/dev/null
}

make_stream_archives() {
  local tar="$out/a.tar" x="$tree/x.txt"
  # With -N and a file argument gzip stores the source's name, a.tar, in the header.
  cp "$tar" "$work/a.tar"
  (cd "$work" && gzip -N -k -f a.tar && mv a.tar.gz "$out/a.tar.gz")
  cp "$out/a.tar.gz" "$out/a.tgz"
  gzip -n -c "$x" > "$out/a.gz"
  bzip2 -c "$x" > "$out/a.bz2"
  bzip2 -c "$tar" > "$out/a.tbz2"
  bzip2 -c "$tar" > "$out/a.tbz"
  compress -c "$x" > "$out/a.Z"
  compress -c "$tar" > "$out/a.taz"
  xz --format=lzma -c "$x" > "$out/a.lzma"
  { printf '\000'; xz --format=lzma -c "$x"; } > "$out/a.lzma86"
}

make_rpm() {
  local top="$work/rpm"
  mkdir -p "$top"/{BUILD,RPMS,SOURCES,SPECS,SRPMS,BUILDROOT}
  cat > "$top/SPECS/a.spec" <<SPEC
Name: dorvane-test
Version: 1.0
Release: 1
Summary: Content tree for archive tests
License: MIT
BuildArch: noarch
%description
Content tree for archive tests.
%install
mkdir -p %{buildroot}/opt/dorvane-test/sub
cp "$tree/x.txt" "$tree/тест.txt" %{buildroot}/opt/dorvane-test/
cp "$tree/sub/y.txt" %{buildroot}/opt/dorvane-test/sub/
%files
/opt/dorvane-test
SPEC
  rpmbuild --quiet --define "_topdir $top" --define "_build_id_links none" \
    -bb "$top/SPECS/a.spec" >/dev/null 2>&1 || {
    echo "$0: rpmbuild failed" >&2
    exit 1
  }
  cp "$top"/RPMS/noarch/dorvane-test-1.0-1.noarch.rpm "$out/a.rpm"
}

copy_rar_fixtures() {
  cp "$rar_fixtures"/*.rar "$out/"
  chmod u+w "$out"/*.rar
}

make_container_archives
make_stream_archives
make_rpm
copy_rar_fixtures

echo "Made in $out:"
(cd "$out" && ls -1 a.* a-7z.zip *.rar | sed 's/^/  /')

[ $check -eq 1 ] || exit 0

# The format 7z reads each file as ("Type = ..." of its technical listing).
declare -A expected_type=(
  [a.7z]=7z [a.zip]=zip [a-7z.zip]=zip [a.jar]=zip [a.xpi]=zip [a.tar]=tar
  [a.tar.gz]=gzip [a.tgz]=gzip [a.gz]=gzip [a.bz2]=bzip2 [a.tbz2]=bzip2 [a.tbz]=bzip2
  [a.Z]=Z [a.taz]=Z [a.lzma]=lzma [a.lzma86]=lzma86 [a.arj]=Arj [a.lzh]=Lzh [a.cab]=Cab
  [a.iso]=Iso [a.xar]=Xar [a.rpm]=Rpm [a.msi]=Compound
)
failures=0
for name in "${!expected_type[@]}"; do
  type=$(7z l -slt "$out/$name" 2>/dev/null | sed -n 's/^Type = //p' | head -n 1) || true
  if [ "$type" != "${expected_type[$name]}" ]; then
    echo "FAIL $name: 7z reads it as '${type:-nothing}', expected ${expected_type[$name]}" >&2
    failures=$((failures + 1))
  fi
done
# The stored name that makes a.tar.gz expand through its tar.
if ! 7z l -slt "$out/a.tar.gz" | grep -qx 'Path = a.tar'; then
  echo "FAIL a.tar.gz: no stored name a.tar" >&2
  failures=$((failures + 1))
fi
# Debian's 7z cannot decompress RAR; bsdtar reads every fixture but the encrypted one.
for rar in "$out"/*.rar; do
  case "$rar" in *encryption*) continue ;; esac
  if ! bsdtar -tf "$rar" >/dev/null 2>&1; then
    echo "FAIL $(basename "$rar"): bsdtar cannot list it" >&2
    failures=$((failures + 1))
  fi
done
if [ $failures -ne 0 ]; then
  echo "$failures archive(s) failed the check" >&2
  exit 1
fi
echo "All archives open in the format their extension names."
