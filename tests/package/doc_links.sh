#!/usr/bin/env bash
# Every relative link of a Markdown file (images too) names a file that is
# there, relative to the file's own directory; prints those that are not.
#   tests/package/doc_links.sh FILE.md
set -euo pipefail
md=$1
dir=$(dirname "$md")
missing=0
while read -r target; do
  [[ -e $dir/$target ]] || { echo "$md: no $target beside it" >&2; missing=1; }
done < <(grep -o '\](\([^)]*\))' "$md" | sed 's/^](//; s/)$//; s/#.*//' |
  grep -Ev '^($|[a-z]+:)' | sort -u)
exit "$missing"
