#!/usr/bin/env bash
# Makes the files the archive tests read, with the real tools, before any test runs: the
# Windows tests cannot run these tools, so every build makes them on the build machine, and
# the tests of every platform read the same files.
#
#   tool_files.sh OUTDIR           every recipe
#   tool_files.sh OUTDIR NAME...   those recipes afresh (for a test that uses its files up)
#
# Each recipe below runs in a fresh directory OUTDIR/NAME that holds the sample tree src/
# (x.txt "x", sub/y.txt "y"); the tests take the files it leaves there by NAME/FILE.
set -euo pipefail
out=${1:?usage: tool_files.sh OUTDIR [NAME...]}
shift
only=("$@")
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Names reach the tools as UTF-8 whatever the caller's locale; times are fixed.
export LC_ALL=C.UTF-8 TZ=UTC SOURCE_DATE_EPOCH=1700000000

recipe() {
  local name=$1 command=$2
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then return 0; fi
  rm -rf "${out:?}/$name"
  mkdir -p "$out/$name/src/sub"
  printf x >"$out/$name/src/x.txt"
  printf y >"$out/$name/src/sub/y.txt"
  if ! (cd "$out/$name" && bash -euo pipefail -c "$command") >"$out/$name.log" 2>&1; then
    echo "$0: recipe $name failed:" >&2
    cat "$out/$name.log" >&2
    exit 1
  fi
  rm -f "$out/$name.log"
}

# One archive per row of the format table (extract_formats_test.cpp).
recipe zip 'cd src && zip -qr ../a.zip .'
recipe jar_upper 'cd src && zip -qr ../a.JAR .'
recipe sevenzip 'cd src && 7z a -bd ../a.7z . >/dev/null'
recipe sevenzip_bcj2_solid 'cd src && 7z a -bd -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA \
  -mb0:1 -mb0s1:2 -mb0s2:3 ../a.7z . >/dev/null'
recipe tar 'tar -cf a.tar -C src .'
recipe tgz 'tar -czf a.tgz -C src .'
recipe tar_gz_with_stored_name 'tar -cf a.tar -C src . && gzip a.tar'
recipe tgz_storing_a_name_without_tar 'tar -cf inner -C src . && gzip -c inner > a.tgz'
recipe gz_of_a_tar 'tar -cf inner -C src . && gzip -c inner > a.gz'
recipe bz2_of_a_tar 'tar -cf - -C src . | bzip2 -c > a.bz2'
recipe Z_of_a_tar 'tar -cf - -C src . | compress -c > a.Z'
recipe lzma_of_a_tar 'tar -cf - -C src . | xz --format=lzma -c > a.lzma'
recipe gzip_without_name 'gzip -n -c src/x.txt > data.gz'
recipe gzip_stored_name 'cp src/x.txt stored.txt && gzip -c stored.txt > data.gz'
recipe bzip2 'bzip2 -c src/x.txt > data.bz2'
recipe tbz2 'tar -cjf a.tbz2 -C src .'
recipe lzma 'xz --format=lzma -c src/x.txt > data.lzma'
recipe compress 'compress -c src/x.txt > data.Z'
recipe taz 'tar -cf - -C src . | compress -c > a.taz'
recipe arj 'cd src && arj a -r ../a.arj x.txt sub/y.txt >/dev/null'
recipe lzh 'cd src && lha aq ../a.lzh x.txt sub/y.txt'
recipe cab 'cd src && gcab -c ../a.cab x.txt sub/y.txt'
recipe iso9660 'xorriso -as mkisofs -quiet -o a.iso src 2>/dev/null'
recipe iso_joliet_rock_ridge 'xorriso -as mkisofs -quiet -J -R -o a.iso src 2>/dev/null'
recipe xar 'cd src && bsdtar --format xar -cf ../a.xar x.txt sub'
recipe msi_with_embedded_cab 'cd src && gcab -c ../p.cab x.txt sub/y.txt && cd .. &&
  msibuild a.msi -s t && msibuild a.msi -a product.cab p.cab'
# lzma86: a filter byte (0: none), then xz's .lzma output with its "unknown" size replaced by
# the real one, 14 bytes.
recipe lzma86 'printf "lzma86 content" > plain && xz --format=lzma -c plain > plain.lzma &&
  { printf "\000"; head -c 5 plain.lzma; printf "\016\000\000\000\000\000\000\000";
    tail -c +14 plain.lzma; } > data.lzma86'
recipe rpm 'printf "%s\n" "Name: dvtest" "Version: 1" "Release: 1" "Summary: t" "License: MIT" \
    "BuildArch: noarch" "%description" "t" "%install" "mkdir -p %{buildroot}/opt" \
    "printf rpmdata > %{buildroot}/opt/r.txt" "%files" "/opt/r.txt" > t.spec &&
  rpmbuild -bb --quiet --define "_topdir $PWD/rpm" --define "_binary_payload w9.gzdio" \
    t.spec >/dev/null 2>&1 && cp rpm/RPMS/noarch/dvtest-1-1.noarch.rpm a.rpm && rm -rf rpm'
recipe single_streams 'printf data > f && gzip -n -c f > one.tpz && bzip2 -c f > two.tbz &&
  compress -c f > three.TAZ'
# What bsdtar extracts from each RAR fixture, the reference the RAR tests compare with; links
# are left out of the comparison, so none is kept.
recipe rar_reference 'for rar in "'"$source_dir"'"/tests/data/rar/*.rar; do
  name=$(basename "$rar"); mkdir -p "$name" && bsdtar -xf "$rar" -C "$name" 2>/dev/null || true
  find "$name" -type l -delete
done'

# Archives of extract_arc_test.cpp.
recipe folder_items 'mkdir -p src/e1/e2 && cd src && 7z a -bd ../f.7z e1 >/dev/null &&
  zip -qr ../f.zip e1'
recipe unextractable 'printf secret > s.txt && zip -q -P pw enc.zip s.txt &&
  7z a -bd -ppw -mhe=on hidden.7z s.txt >/dev/null &&
  printf "not an archive" > bad.7z && 7z a -bd t.7z s.txt >/dev/null && head -c 40 t.7z > cut.7z'
recipe links 'mkdir -p l/sub && cd l && printf data > f && ln -s ../outside esc && ln f hard &&
  ln -s /etc/passwd pw && mkfifo pipe && ln -s ../f sub/up && ln -s sub/../.. sneaky &&
  tar -cf ../links.tar f esc hard pw pipe sub/up sneaky && cd .. &&
  mkdir -p t/esc && printf pwn > t/esc/pwn.txt && tar -cf through.tar -C t esc/pwn.txt &&
  rm -rf l t'
recipe unicode_names 'mkdir u && printf 3 > "u/日本😀.txt" && cd u && 7z a -bd ../u.7z . >/dev/null &&
  tar -cf ../u.tar . && cd .. && rm -r u'
# Names Windows cannot create, stored by zip on Linux among good ones, with two nested
# archives beside them: inner.zip (kept beside for the tests) holding such a name too, and one
# without.
recipe windows_names 'mkdir -p w/sub n o && printf n > n/nested.txt && printf 0 > n/aux.c &&
  (cd n && zip -q ../w/inner.zip nested.txt aux.c) && printf o > o/other.txt &&
  (cd o && 7z a -bd ../w/other.7z other.txt >/dev/null) && cd w && printf a > a.txt &&
  printf 1 > CON && printf 2 > NUL.txt && printf 4 > COM1 &&
  printf 5 > sub/lpt9.log && printf g > sub/good.txt && printf 6 > "dot." &&
  printf 7 > "space " && printf 8 > "file.txt:stream" && printf 9 > "..\\x" &&
  printf 10 > "\\x" && printf z > z.txt &&
  zip -q ../names.zip a.txt CON NUL.txt COM1 sub/lpt9.log sub/good.txt "dot." "space " \
    "file.txt:stream" "..\\x" "\\x" z.txt inner.zip other.7z && cd .. && cp w/inner.zip . &&
  rm -r w n o'

# A RAR 2.0 archive with a compressed item, which no RAR tool here writes: made by a script
# and read back whole by unar, a decoder independent of the engine, before any test takes it.
recipe rar20 'python3 "'"$source_dir"'"/tests/data/archives/make_rar20.py . &&
  unar -q -o unar.out rar20.rar && cmp unar.out/rar20.txt rar20.txt && rm -r unar.out'

# Volume sets of nested_volume_sets_test.cpp, each in sets/NAME with what the best tool for it
# extracts in NAME.expected: a RAR5 set written by RAR, an old-style (.rar, .r00) RAR 4 set,
# a split zip, a cabinet set and an ARJ set, each spreading a big file over its volumes.
recipe volume_sets 'python3 -c "import random; random.seed(7)
open(\"big.bin\", \"wb\").write(random.randbytes(150000))" && printf "small\n" > small.txt &&
  mkdir -p sets/rar5 sets/old_rar sets/split_zip sets/cab sets/arj &&
  rar a -m3 -v50k -idq sets/rar5/s.rar big.bin small.txt &&
  rar x -idq sets/rar5/s.part1.rar rar5.expected/ &&
  python3 "'"$source_dir"'"/tests/data/archives/make_rar_volumes.py old &&
  mv old/old.rar old/old.r00 old/old.r01 sets/old_rar && rm -r old &&
  7z x -bd -oold_rar.expected sets/old_rar/old.rar >/dev/null &&
  zip -q -s 64k sets/split_zip/s.zip big.bin small.txt &&
  7z x -bd -osplit_zip.expected sets/split_zip/s.zip >/dev/null &&
  cp "'"$source_dir"'"/tests/data/cab/set?.cab sets/cab &&
  7z x -bd -ocab.expected sets/cab/set1.cab >/dev/null &&
  (cd sets/arj && arj a -v50K -y s.arj ../../big.bin ../../small.txt >/dev/null) &&
  mkdir arj.expected && (cd arj.expected && arj x -v -y ../sets/arj/s.arj >/dev/null) &&
  rm big.bin small.txt'

# Archives of extract_parallel_test.cpp, of the items make_many_items.py writes (320 items of
# 40 KiB, in a stored zip in their order): what the tools make of them, read on threads.
many_items_zip='python3 "'"$source_dir"'"/tests/data/archives/make_many_items.py'
# Compressed zips with every layout of end records, the same items in a tar, a gzipped tar, a
# xar, an ISO image and a solid 7z.
recipe many_items "$many_items_zip"' stored.zip && mkdir items && (cd items &&
  unzip -q ../stored.zip && zip -q -r ../deflated.zip . && zip -q -r -fz ../zip64.zip . &&
  bsdtar --format xar -cf ../a.xar . && xorriso -as mkisofs -quiet -R -o ../a.iso . &&
  7z a -bd ../a.7z . >/dev/null) && cp deflated.zip comment.zip &&
  echo remark | zip -q -z comment.zip &&
  (head -c 5000 /dev/zero; cat deflated.zip) > data_before.zip && zip -q -A data_before.zip &&
  bsdtar -P -cf a.tar @stored.zip && gzip -k a.tar && rm -r items stored.zip'
# A solid 7z and a tar of the items with one in the middle, d0/f160.bin, three times as long
# (120 KiB): a file size limit between the two sizes fails it alone.
recipe one_item_grown "$many_items_zip"' stored.zip "160*3" && mkdir items &&
  (cd items && unzip -q ../stored.zip && 7z a -bd ../a.7z . >/dev/null) &&
  bsdtar -P -cf a.tar @stored.zip && rm -r items stored.zip'
# Tars of items that meet, as bsdtar copies them from a zip: the later of two at one place,
# at one place in other letter case, and a file where a later item needs a directory.
recipe items_meeting "$many_items_zip"' later.zip "317=d3/f3.bin:the later one" &&
  '"$many_items_zip"' case.zip "317=D3/F3.BIN:the later one" &&
  '"$many_items_zip"' file_in_the_way.zip "5=d5/x:a file" "315=d5/x/y.bin:below it" &&
  for name in later case file_in_the_way; do
    bsdtar -P -cf $name.tar @$name.zip && rm $name.zip; done'
# The items with a large one, deflated by zip.
recipe many_items_large "$many_items_zip"' stored.zip --large && mkdir items &&
  (cd items && unzip -q ../stored.zip && zip -q -r ../deflated.zip .) && rm -r items stored.zip'
# A zip of the items whose last one, sub/inner.zip, takes the place of the zip itself once
# extracted from a zip of that name.
recipe nested_replacing_itself "$many_items_zip"' stored.zip && mkdir items && (cd items &&
  unzip -q ../stored.zip && zip -q -r ../inner.zip . && mkdir sub &&
  printf replacement > sub/inner.zip && zip -q ../inner.zip sub/inner.zip) &&
  rm -r items stored.zip'

# Zips of deflated items, some of them altered (extract_parallel_test.cpp; the script lists
# how): more items than a window of the central directory, and 3,000.
recipe deflated_windowed 'python3 "'"$source_dir"'"/tests/data/archives/make_deflated_windowed_zip.py a.zip &&
  python3 "'"$source_dir"'"/tests/data/archives/make_deflated_windowed_zip.py small.zip 3000'

# Archives as other tools' test suites hold them (extract_formats_test.cpp): a zip whose items
# are followed by stray bytes, and a 7z item stored without a name (read from standard input).
recipe stray_bytes 'python3 "'"$source_dir"'"/tests/data/archives/make_stray_bytes_zip.py a.zip'
recipe nameless_7z '7z a -bd -si bla-nonames.7z < src/x.txt >/dev/null'

# gzip streams of gzip_inflater_test.cpp, each beside the data it holds (NAME.gz of NAME): a
# text of some megabytes at the best compression, random bytes (gzip stores them as stored
# blocks), an empty file, one with its name in the header, and a stream of two members (the
# first, a.gz, kept beside it).
recipe gzip_streams 'seq 1 600000 > text && python3 -c "import random; random.seed(5)
open(\"random\", \"wb\").write(random.randbytes(300000))" && : > empty &&
  printf "named data\n" > named && gzip -9 -n -k text && gzip -n -k random && gzip -n -k empty &&
  gzip -k named && printf "first member\n" > a && printf "second member\n" > b &&
  gzip -n -c a > a.gz && gzip -n -c b > b.gz && cat a.gz b.gz > two.gz && cat a b > two &&
  rm a b b.gz'

# A tree of links for the test of the tests' own tree removal on Windows, where no program
# can make one: links to a file beside them, out of the tree to a file and to directories, up
# the tree, and to nothing; outside, an empty directory that a removal through a link could take.
recipe link_tree 'mkdir -p tree outside/d outside/empty && printf kept > outside/o &&
  printf kept > outside/d/o &&
  cd tree && printf f > f && ln -s f filelink && ln -s ../outside/o out_file &&
  ln -s ../outside/d out_dir && ln -s ../outside/empty out_empty && ln -s .. up &&
  ln -s /nonexistent dangling'

[ ${#only[@]} -gt 0 ] || touch "$out/made"
