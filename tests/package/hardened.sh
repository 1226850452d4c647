#!/usr/bin/env bash
# Every ELF file under the directories given is hardened as Debian builds:
# PIE, BIND_NOW (relro is checked by lintian) and the stack protector. A
# dynamic program shows the protector by importing __stack_chk_fail; a static
# one, stripped, shows nothing, so its unstripped twin in BUILD-DIR (the same
# name) is read instead: the shipped file must be that twin stripped, and the
# twin's own functions must call __stack_chk_fail.
#   tests/package/hardened.sh [--build BUILD-DIR] DIR...
set -euo pipefail
build=
if [[ ${1-} == --build ]]; then
  build=$2
  shift 2
fi
failed=0
found=0
fail() { echo "$1: $2" >&2; failed=1; }
while IFS= read -r -d '' file; do
  [[ $(file -b "$file") == ELF* ]] || continue
  found=$((found + 1))
  # Read whole before matching: grep -q would stop readelf early, and a
  # broken pipe fails the pipeline.
  header=$(readelf -h "$file")
  dynamic=$(readelf -d "$file")
  [[ $header == *"Type:"*"DYN"* && $dynamic =~ FLAGS_1[^$'\n']*PIE ]] || fail "$file" "not PIE"
  [[ $dynamic =~ BIND_NOW|FLAGS_1[^$'\n']*NOW ]] || fail "$file" "no BIND_NOW"
  if [[ $(readelf -l "$file") == *"Requesting program interpreter"* ]]; then
    [[ $(readelf --dyn-syms -W "$file") =~ " UND __stack_chk_fail" ]] ||
      fail "$file" "references no __stack_chk_fail"
    continue
  fi
  twin=${build:+$build/$(basename "$file")}
  if [[ -z $twin || ! -f $twin ]]; then
    fail "$file" "static, and no unstripped twin to read (--build)"
    continue
  fi
  copy=$(mktemp)
  strip --remove-section=.comment --remove-section=.note -o "$copy" "$twin"
  cmp -s "$copy" "$file" || fail "$file" "is not $twin stripped"
  rm -f "$copy"
  calls=$(objdump -d --no-show-raw-insn -C "$twin" |
    awk '/^[0-9a-f]+ <.*>:$/ { own = ($0 ~ /<(vx::|main>)/) }
         own && /call.*<__stack_chk_fail>/ { n++ } END { print n + 0 }')
  ((calls > 0)) || fail "$file" "its own functions never call __stack_chk_fail"
done < <(find "$@" -type f -print0)
((found > 0)) || fail "$*" "no ELF file found"
echo "hardened.sh: $found ELF files"
exit "$failed"
