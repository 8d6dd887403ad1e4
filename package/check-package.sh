#!/bin/sh
# Builds the Debian package from a build directory into a scratch directory
# and checks it: its name, its control fields, that it holds exactly what
# the build installs (under /usr, nothing enabled), compressed manual pages
# and changelog, stripped programs, and, with lintian installed, that
# lintian finds no error. Exit 77 when cpack or dpkg is missing.
#   check-package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The version the package must carry is the program's own: "Pelorin v1.14"
# with the beta sign E1h and "3" is 1.14~beta3.
version=$(LC_ALL=C "$build/door/pelorin" --version | LC_ALL=C sed -n 's/^Pelorin v\([0-9][0-9.]*\)\xE1\([0-9][0-9]*\)$/\1~beta\2/p; s/^Pelorin v\([0-9][0-9.]*\)$/\1/p')
[ -n "$version" ] || { echo "FAIL: no version from pelorin --version"; exit 1; }
arch=$(dpkg --print-architecture)

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$out/deb/pelorin_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb:"; ls "$out/deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pelorin ] || bad "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || bad "Version: $(field Version), the program says $version"
[ "$(field Architecture)" = "$arch" ] || bad "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || bad "no Maintainer"
[ -n "$(field Section)" ] && [ "$(field Priority)" = optional ] || bad "Section/Priority: $(field Section)/$(field Priority)"
# Dependencies computed from the programs: the C and C++ run-time libraries at least.
for lib in libc6 libstdc++6; do
  field Depends | tr ',' '\n' | grep -q "^ *$lib " || bad "Depends lacks $lib: $(field Depends)"
done
field Recommends | grep -qw lrzsz || bad "Recommends lacks lrzsz"
[ "$(field Description | sed -n '2,$p' | wc -l)" -ge 3 ] || bad "no extended description"

# Exactly what the build installs, under /usr, and the package's own documents.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$out/files"
DESTDIR=$out/root cmake --install "$build" --prefix /usr >/dev/null
(cd "$out/root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$out/installed"
if ! cmp -s "$out/files" "$out/installed"; then
  bad "the package and the build's install differ:"
  diff "$out/installed" "$out/files" || true
fi
for f in usr/bin/pelorin usr/bin/areatag usr/bin/pelzip \
         usr/share/man/man1/pelorin.1.gz usr/share/man/man1/areatag.1.gz usr/share/man/man5/pelorin.cnf.5.gz \
         usr/share/doc/pelorin/copyright usr/share/doc/pelorin/changelog.gz \
         usr/share/doc/pelorin/examples/pelorin-telnet.socket \
         'usr/share/doc/pelorin/examples/pelorin-telnet@.service' \
         usr/share/doc/pelorin/examples/inetd.conf; do
  grep -qxF "$f" "$out/files" || bad "missing $f"
done
for f in "$src"/data/*; do
  grep -qxF "usr/share/pelorin/$(basename "$f")" "$out/files" || bad "missing the sysop's file $(basename "$f")"
done
grep -v '^usr/' "$out/files" | sed 's/^/FAIL: outside \/usr: /'
grep -q -v '^usr/' "$out/files" && fail=1
grep -E '^(etc|lib|usr/lib)/systemd/' "$out/files" && bad "a unit is installed where systemd enables it"

# What Debian's policy asks of the files themselves.
mkdir "$out/tree"
dpkg-deb -x "$deb" "$out/tree"
for f in $(grep -E '^usr/share/man/|changelog' "$out/files"); do
  file -b "$out/tree/$f" | grep -q '^gzip compressed' || bad "$f is not compressed"
done
for f in $(grep '^usr/bin/' "$out/files"); do
  file -b "$out/tree/$f" | grep -q ', stripped' || bad "$f is not stripped"
done

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" >"$out/lintian" 2>&1 || { bad "lintian:"; cat "$out/lintian"; }
else
  echo "lintian is not installed: its check is left out"
fi
exit $fail
