#!/usr/bin/env bash
# Times whole-side transfers of 80 tracks between `sectorium-cli` and the far end on an emulated
# BBC Micro (the Model B with the 8271, and the Master 128 with the 1770) running in real time:
#   receive-random  receive a side of pseudo-random bytes
#   receive-e5      receive a side of four files over 60 sectors, the rest &E5 as DFS formats it
#   send-random     send (with verification, the default) the random side
#   send-e5         send the mostly-&E5 side
# and checks every byte afterwards (the image received, or the BBC's disc after a send).
# A track's floor is the longer of its bytes on the wire (every byte both ways for its command,
# packet, acknowledgement and CRC line, at 1920 bytes a second) and its time on the disc (0.25 s
# to read: a revolution and a step; 0.45 s to write and verify); a side's floor is the sum.
# For each transfer it prints the wall-clock time, the BBC's own time (less when the emulator
# falls behind), the floor, the ratio (goal: 1.15 or less), and each track's BBC time split into
# wire (line busy), disc (the BBC inside OSWORD &7F, timed by an instruction hook), both, and
# wait (neither), the PC's turn and the BBC's apart: as totals, and track by track with --tracks
# (or SECTORIUM_BENCH_TRACKS=1).
# --no-disc-hook leaves the hook out, to see whether it changes the time.
# Each transfer takes minutes. The benchmark measures; it fails only when bytes differ.
# Usage: bench/bbc/run.sh [build folder] [--model b|master|both] [--case NAME[,NAME...]|all]
#                         [--tracks] [--no-disc-hook]   (after scripts/setup and scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$1
  shift
fi
build=$(cd "$build" && pwd)
export SECTORIUM_CLI=$build/cli/sectorium-cli
# The far end as shipped (made by the build from resources/dfsxfer.bas).
export SECTORIUM_FAR_END=$build/resources/dfsxfer.bas
export SECTORIUM_JSBEEB=$build/bbc-tools/node_modules/jsbeeb
[ -d "$SECTORIUM_JSBEEB" ] || SECTORIUM_JSBEEB=$root/build/bbc-tools/node_modules/jsbeeb
exec node "$root/bench/bbc/transfer_bench.mjs" "$@"
