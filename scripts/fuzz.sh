#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while.
# FUZZ_SECONDS sets the time per target (default 20); an input that runs longer than 10 s
# counts as a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: install clang (it is in scripts/packages.txt)" >&2; exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DWB_FUZZ=ON -DWB_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for f in build-fuzz/fuzz/*; do
  [[ -x $f ]] || continue
  name=$(basename "$f")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [[ -d tests/fuzz-seeds/$name ]] && seeds=(tests/fuzz-seeds/$name)
  echo "== fuzz $name for ${secs}s"
  ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$secs" -timeout=10 -print_final_stats=0 "$corpus" "${seeds[@]}"
done
