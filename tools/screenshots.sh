#!/usr/bin/env bash
# Regenerates docs/screenshots/ from the program itself: builds the
# screenshot tool, which runs the real screens on the console model with
# scripted keys and writes each as a CP437 .ans file with a SAUCE record,
# then renders every .ans to a PNG beside it with ansilove.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps build test pictures
cmake --preset dev >/dev/null
cmake --build --preset dev --target vexari-screenshots -j "$(nproc)"

out=docs/screenshots
mkdir -p "$out"
# The date in each SAUCE record is this version's release date, the latest
# changelog entry's: the pictures change only when the screens do, and the
# committed files come out again byte for byte.
released=$(sed -n 's/^ -- .*  //p' packaging/debian/changelog | head -n 1)
SOURCE_DATE_EPOCH=$(date -u -d "$released" +%s)
export SOURCE_DATE_EPOCH
build/dev/tools/screenshots/vexari-screenshots "$out"

count=0
for ans in "$out"/*.ans; do
  png=${ans%.ans}.png
  # -S: columns, font and iCE colour from the SAUCE record.
  ansilove -q -S "$ans" -o "$png" >/dev/null
  [[ -s $png ]] || { echo "$0: ansilove made nothing of $ans" >&2; exit 1; }
  count=$((count + 1))
done
echo "$count pictures in $out"
