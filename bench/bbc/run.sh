#!/usr/bin/env bash
# Receives an 80-track side from the far end on an emulated BBC Micro running in real time, with
# `sectorium-cli receive`, and compares the time with its floor: the wire time of every byte at
# 19200 baud (10 bits a byte), 200 ms of silence after each reply and one disc revolution (200 ms)
# for each track read. Prints the time, the floor and their ratio (goal: 1.15 or less).
# Usage: bench/bbc/run.sh [build folder]   (after scripts/setup and scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export SECTORIUM_CLI=$build/cli/sectorium-cli
export SECTORIUM_FAR_END=$root/resources/dfsxfer.bas
export SECTORIUM_JSBEEB=$build/bbc-tools/node_modules/jsbeeb
[ -d "$SECTORIUM_JSBEEB" ] || SECTORIUM_JSBEEB=$root/build/bbc-tools/node_modules/jsbeeb
exec node "$root/bench/bbc/receive_bench.mjs"
