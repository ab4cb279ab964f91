#!/usr/bin/env bash
# make deb: the Debian package, built by dpkg-buildpackage from debian/ in a copy of the source
# (so that nothing lands beside the checkout), checked by lintian, then unpacked into a scratch
# root that holds nothing else and run from a folder of its own by the install end-to-end test.
# As root it is also installed with apt, run, and removed again, and nothing of it may be left;
# that step is skipped when a workbench package is installed already, which it would remove.
# Usage: deb.sh BUILD (the tested build, for its install_e2e_tests). Output in build-deb/.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=$src/build-deb
fail() { echo "make deb: $*" >&2; exit 1; }

version=$(sed -n 's/^project(workbench .*VERSION \([0-9.]*\)).*/\1/p' "$src/CMakeLists.txt")
logged=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[[ $version == "$logged" ]] ||
  fail "debian/changelog is at $logged, CMakeLists.txt at $version: add a changelog entry"

rm -rf "$out"
tree=$out/workbench-$version
mkdir -p "$tree"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  # The files of the checkout as they are now, edits included, without what git ignores.
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./demo -cf - . | tar -C "$tree" -xf -
fi
echo "Building the package (log: $out/build.log)"
if ! (cd "$tree" && dpkg-buildpackage -b -us -uc -j"$(nproc)") >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log"
  fail "dpkg-buildpackage failed"
fi
deb=$(echo "$out"/workbench_"$version"_*.deb)
[[ -f $deb ]] || fail "no package in $out"
echo "Built $deb"
dpkg-deb -f "$deb" Depends

echo "lintian:"
lintian --fail-on error --info "$deb" || fail "lintian finds errors in $deb"

root=$out/root
dpkg-deb -x "$deb" "$root"
echo "Running the package from a scratch root"
WB_INSTALLED="$root/usr" "$build/tests/install_e2e_tests" --gtest_brief=1 ||
  fail "the unpacked package does not run"

if [[ $(id -u) -ne 0 ]]; then
  echo "Not root: the package was not installed with apt."
  exit 0
fi
if dpkg-query -W -f='${Status}' workbench 2>/dev/null | grep -q "ok installed"; then
  echo "A workbench package is installed already: the apt round trip is left out."
  exit 0
fi
echo "apt install $deb"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt install failed"; }
mapfile -t files < <(dpkg -L workbench)
status=0
WB_INSTALLED=/usr "$build/tests/install_e2e_tests" --gtest_brief=1 || status=1
man -w workbench >/dev/null || { echo "man finds no workbench page"; status=1; }
apt-get purge -y -qq workbench >>"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt purge failed"; }
for f in "${files[@]}"; do
  if [[ -f $f || -L $f ]]; then echo "left behind after removal: $f"; status=1; fi
done
[[ ! -e /usr/share/workbench ]] || { echo "left behind: /usr/share/workbench"; status=1; }
[[ $status -eq 0 ]] || fail "the installed package failed its checks"
echo "Installed, run and removed cleanly."
