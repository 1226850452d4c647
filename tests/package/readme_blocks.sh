#!/usr/bin/env bash
# The shell blocks of the README and docs/*.md as a newcomer copies them:
# each parses, each tools/install-deps group and each preset it names exists
# (of the kind it is used as), each script it starts is in the tree; and the
# cheap ones (the application file read through iconv) run as written, on a
# file of their own. The long ones (builds, tests) were run by hand on a
# fresh Debian 12 minbase; .ci/run runs what they run.
#   tests/package/readme_blocks.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
failed=0
blocks=0
fail() { echo "readme_blocks.sh: $1: $2" >&2; failed=1; }

mapfile -t groups < <(sed -n 's/^ *\[\([a-z0-9]*\)\]=.*/\1/p' tools/install-deps)
declare -A presets=()
for kind in configure build test package workflow; do
  while read -r name; do presets[$kind:$name]=1; done < <(
    python3 -c 'import json, sys
kind = sys.argv[1]
for p in json.load(open("CMakePresets.json")).get(kind + "Presets", []):
    print(p["name"])' "$kind")
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for md in README.md docs/*.md; do
  awk -v dir="$dir" -v md="${md//\//_}" '
    /^```sh$/ { n++; file = sprintf("%s/%s.%02d.sh", dir, md, n); on = 1; next }
    on && /^```$/ { on = 0; close(file); next }
    on { print > file }' "$md"
done
for block in "$dir"/*.sh; do
  [[ -e $block ]] || continue
  blocks=$((blocks + 1))
  where=$(basename "$block" .sh)
  bash -n "$block" 2>/dev/null || fail "$where" "does not parse"
  text=$(<"$block")
  while read -r group; do
    [[ " ${groups[*]} all " == *" $group "* ]] || fail "$where" "no install-deps group '$group'"
  done < <(grep -o 'tools/install-deps [a-z0-9 ]*' <<<"$text" | cut -d' ' -f2- | tr ' ' '\n' | grep .)
  while read -r kind name; do
    [[ -v presets[$kind:$name] ]] || fail "$where" "no $kind preset '$name'"
  done < <(grep -oE '(cmake( --workflow| --build)?|ctest|cpack) --preset [a-z0-9-]+' <<<"$text" |
    awk '{ kind = $1 == "ctest" ? "test" : $1 == "cpack" ? "package" : \
                  $2 == "--workflow" ? "workflow" : $2 == "--build" ? "build" : "configure"; print kind, $NF }')
  while read -r script; do
    [[ -e $script ]] || fail "$where" "no $script in the tree"
  done < <(grep -oE '(^|[ (&;])(tools|tests|web/test|\.ci)/[A-Za-z0-9_./-]+' <<<"$text" | sed 's/^[ (&;]//' |
    sort -u)
done

# The cheap one: reading an application file, on one of CP437 "├½".
mkdir "$dir/run"
printf '\xc3\xab\r\n' >"$dir/run/xx-vxri.app"
iconv_block=$(grep -l '^iconv ' "$dir"/README.md.*.sh | head -n 1)
[[ -n $iconv_block ]] || fail README.md "no iconv block"
if [[ -n $iconv_block ]]; then
  out=$(cd "$dir/run" && bash -e "$iconv_block")
  [[ $out == $'├½\r' ]] || fail "$(basename "$iconv_block" .sh)" "read the file as '$out'"
fi
echo "readme_blocks.sh: $blocks blocks"
exit "$failed"
