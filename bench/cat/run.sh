#!/usr/bin/env bash
# Lists 1,000 80-track double-sided images with one `sectorium-cli cat` and compares the time
# with `cat`-ing the same files to /dev/null, side by side in one run.
# Usage: bench/cat/run.sh [path/to/sectorium-cli]
set -euo pipefail
cli=${1:-$(dirname "$0")/../../build/cli/sectorium-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One image with 31 files on each side, copied 1,000 times.
"$cli" new "$work/master.dsd" 80dsd
head -c 6000 /dev/urandom > "$work/DATA"
files=()
for i in $(seq 1 31); do cp "$work/DATA" "$work/F$i"; files+=("$work/F$i"); done
"$cli" add "$work/master.dsd" "${files[@]}"
"$cli" --side 1 add "$work/master.dsd" "${files[@]}"
mkdir "$work/images"
for i in $(seq -w 1 1000); do cp "$work/master.dsd" "$work/images/disc$i.dsd"; done

images=("$work"/images/*.dsd)
cat "${images[@]}" > /dev/null  # warm the page cache for both runs

best() {  # best of 5 wall-clock runs, in seconds
  local best=
  for _ in 1 2 3 4 5; do
    local start end t
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

t_cli=$(best "$cli" cat "${images[@]}")
t_cat=$(best cat "${images[@]}")
printf 'sectorium-cli cat, 1000 images: %.3f s\n' "$t_cli"
printf 'cat to /dev/null, 1000 images:  %.3f s\n' "$t_cat"
printf 'ratio: %.2f (goal: at most 2)\n' "$(awk -v a="$t_cli" -v b="$t_cat" 'BEGIN { print a / b }')"
