#!/usr/bin/env bash
# Times `sectorium-cli view --as hex` on a 204,800-byte file against xxd on the same bytes.
# Goal: the hex view takes at most 3 times as long as xxd.
# usage: hex_vs_xxd.sh [path/to/sectorium-cli] [runs]
set -euo pipefail

cli=${1:-}
runs=${2:-20}
if [[ -z $cli ]]; then
  root="$(cd "$(dirname "$0")/../.." && pwd)"
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DSECTORIUM_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" --target sectorium-cli -j"$(nproc)" >/dev/null
  cli="$root/build-bench/cli/sectorium-cli"
fi
command -v xxd >/dev/null || { echo "xxd is missing (scripts/setup installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/big.ssd"

# An 80-track side whose one file, $.BIG, starts at sector 0 and runs 0x32000 bytes to the
# side's end, so the file's bytes are exactly the image's bytes.
head -c 204800 /dev/urandom >"$image"
put() { printf "$2" | dd of="$image" bs=1 seek="$1" conv=notrunc status=none; }
put 8 'BIG    $'                           # name and directory of entry 0
put 256 '\x00\x00\x00\x00\x00\x08\x03\x20'  # title end, cycle, one entry, 800 sectors
put 264 '\x00\x19\x00\x19\x00\x20\x30\x00'  # load, exec &1900, length 0x32000, sector 0

lines=$("$cli" view "$image" '$.BIG' --as hex | wc -l)
[[ $lines -eq 12800 ]] || { echo "expected 12800 rows, got $lines" >&2; exit 1; }

time_ms() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))  # microseconds per run
}

cli_us=$(time_ms "$cli" view "$image" '$.BIG' --as hex)
xxd_us=$(time_ms xxd "$image")
ratio=$(awk -v a="$cli_us" -v b="$xxd_us" 'BEGIN { printf "%.2f", a / b }')

printf '%-32s %10s\n' "204,800-byte file, $runs runs" "per run"
printf '%-32s %8.1f ms\n' "sectorium-cli view --as hex" "$(awk -v u="$cli_us" 'BEGIN{print u/1000}')"
printf '%-32s %8.1f ms\n' "xxd" "$(awk -v u="$xxd_us" 'BEGIN{print u/1000}')"
printf '%-32s %8s x   (goal <= 3)\n' "ratio" "$ratio"
awk -v r="$ratio" 'BEGIN { exit !(r <= 3) }'
