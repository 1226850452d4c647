#!/usr/bin/env bash
# The release archive says what its static programs hold of the C and C++
# libraries, in the versions this system builds with, and where their source
# is, and carries the notices those libraries come with.
#   tests/package/static_notices.sh ARCHIVE-DIR
set -euo pipefail
dir=$1
failed=0
fail() { echo "static_notices.sh: $*" >&2; failed=1; }
libraries=$dir/LIBRARIES.txt
for package in libc6-dev libstdc++-12-dev libgcc-12-dev; do
  source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$package")
  grep -qF "$package, from the source package $source" "$libraries" || fail "LIBRARIES.txt lacks $package ($source)"
  grep -qF "apt-get source ${source/ /=}" "$libraries" || fail "LIBRARIES.txt does not say how to get $source"
done
while read -r shipped system; do
  cmp -s "$dir/$shipped" "$system" || fail "$shipped is not $system"
done <<'LIST'
glibc-copyright.txt /usr/share/doc/libc6/copyright
LGPL-2.1.txt /usr/share/common-licenses/LGPL-2.1
gcc-copyright.txt /usr/share/doc/gcc-12-base/copyright
GPL-3.txt /usr/share/common-licenses/GPL-3
LIST
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$dir/gcc-copyright.txt" || fail "gcc-copyright.txt lacks the runtime exception"
exit "$failed"
