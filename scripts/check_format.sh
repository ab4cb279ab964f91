#!/usr/bin/env bash
# Fails when a source file departs from the repository's .clang-format; prints each departure.
# Usage: check_format.sh [SOURCE_DIR]. The files are those git tracks there (or every .cpp
# and .h outside build trees when it is no checkout).
set -euo pipefail
cd "${1:-.}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format --dry-run --Werror "${files[@]}"
