#!/usr/bin/env bash
# The Release build (what users install), and its unit tests run once in a shuffled order and
# twice over, so that a test relying on another's leftovers or on a first run fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$jobs"
# Every GoogleTest program with unit tests (those CTest does not label e2e; the layer check is a
# script).
mapfile -t programs < <(cd build-release && ctest -N -LE e2e --show-only=json-v1 | python3 -c '
import json, sys
seen = []
for t in json.load(sys.stdin)["tests"]:
    exe = t["command"][0]
    if exe.endswith("_tests") and exe not in seen:
        seen.append(exe)
print("\n".join(seen))')
failed=0
for p in "${programs[@]}"; do
  echo "== $(basename "$p") --gtest_shuffle --gtest_repeat=2"
  if ! "$p" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1; then failed=1; fi
done
exit $failed
