#!/bin/bash
# Installs the Debian package on this machine as a sysop would, checks that
# the door is in place (pelorin --version, man pelorin, pelorin --check on
# the sample board made from the installed files), then removes it again
# with whatever the install brought in, leaving the machine as it was.
# Opt-in: it needs root, dpkg and apt-get, and skips (exit 0, with a
# message) without them or when a pelorin package is installed already.
#   scripts/package-test.sh [BUILD_DIR]   (default build-package, made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
skip() { echo "package-test: skipped: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-query apt-get cpack; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not available"
done
if dpkg-query -W -f '${Status}' pelorin 2>/dev/null | grep -q 'installed'; then
  skip "a pelorin package is installed already; it is left alone"
fi

build=${1:-build-package}
if [ ! -f "$build/CPackConfig.cmake" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j4 >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
chmod 755 "$work"  # apt reads the package as its own user where it can
dpkg-query -W -f '${Package}\n' | sort >"$work/before"
cleanup() {
  local rc=$?
  if dpkg-query -W -f '${Status}' pelorin 2>/dev/null | grep -q 'installed'; then
    dpkg -r pelorin >/dev/null
  fi
  # Packages the install pulled in go too; nothing else is touched.
  dpkg-query -W -f '${Package}\n' | sort >"$work/after"
  mapfile -t extra < <(comm -13 "$work/before" "$work/after")
  if [ "${#extra[@]}" -gt 0 ]; then dpkg -r "${extra[@]}" >/dev/null; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
deb=$(ls "$work"/deb/pelorin_*.deb)
echo "== Installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" </dev/null >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }

fail=0
bad() { echo "FAIL: $*"; fail=1; }
[ "$(command -v pelorin)" = /usr/bin/pelorin ] || bad "pelorin on PATH is $(command -v pelorin || echo nothing)"
version=$(LC_ALL=C /usr/bin/pelorin --version)
echo "pelorin --version: $version" | LC_ALL=C sed 's/\xE1/\xC3\x9F/'
printf '%s' "$version" | LC_ALL=C grep -q '^Pelorin v[0-9]' || bad "pelorin --version said: $version"
if command -v man >/dev/null 2>&1; then
  page=$(man -w pelorin 2>/dev/null || true)
  [ "$page" = /usr/share/man/man1/pelorin.1.gz ] || bad "man -w pelorin: ${page:-nothing}"
  MANWIDTH=80 man -P cat pelorin 2>/dev/null | grep -q 'pelorin' || bad "man pelorin shows nothing"
else
  [ -f /usr/share/man/man1/pelorin.1.gz ] || bad "no /usr/share/man/man1/pelorin.1.gz"
  echo "man is not installed: the page's place was checked only"
fi

# The sample board, with the sysop's files and the packer the package put in place.
sampleboard=$build/tools/sampleboard/sampleboard
[ -x "$sampleboard" ] || ninja -C "$build" sampleboard >/dev/null
board=$work/board
"$sampleboard" "$board" --door-home "$board/home" --data /usr/share/pelorin --pelzip /usr/bin/pelzip --conflist >/dev/null
for f in /usr/share/pelorin/*; do
  cmp -s "$f" "$board/home/$(basename "$f")" || [ "$(basename "$f")" = PELORIN.CNF ] ||
    bad "$(basename "$f") in the door's home is not the installed one"
done
echo "== pelorin --check on the sample board"
if (cd "$board/home" && PELORIN_CONSOLE=none /usr/bin/pelorin --check "$board/DOOR.SYS" </dev/null); then
  :
else
  bad "pelorin --check failed"
fi

dpkg -r pelorin >/dev/null
[ ! -e /usr/bin/pelorin ] || bad "/usr/bin/pelorin is still there after dpkg -r"
[ "$fail" -eq 0 ] && echo "package-test: the package installs, works and goes again"
exit "$fail"
