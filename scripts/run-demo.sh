#!/usr/bin/env bash
# Starts workbench on the built-in virtual controller, in a working folder of its own
# (demo/ in the checkout) so that SETUP.DBF, the program library and captures stay there.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin/workbench"
[[ -x $bin ]] || { echo "no $bin: build first (make run)" >&2; exit 1; }
mkdir -p "$root/demo"
cd "$root/demo"
exec "$bin" --demo
