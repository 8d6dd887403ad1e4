#!/bin/bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file the
# build compiles, using the compile commands of a build directory (the first
# argument; build-tidy by default, configured when it has none). Prints the
# findings and fails when there is any. JOBS=N limits the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tidy}
jobs=${JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" >/dev/null || { echo "tidy: $tidy not found (Debian package clang-tidy)"; exit 1; }
if [ ! -f "$dir/compile_commands.json" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
root=$(pwd)
# The sources of this tree named in the compile commands, one per line.
mapfile -t files < <(sed -n -E 's/^ *"file": "(.*)",?$/\1/p' "$dir/compile_commands.json" |
                     grep -F "$root/" | grep -vF "/$dir/" | sort -u)
[ "${#files[@]}" -gt 0 ] || { echo "tidy: no sources in $dir/compile_commands.json"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One output file per source; a source's output is kept only when it failed.
# GCC-only warning flags of the compile commands are unknown to clang.
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
  log="$1/$(echo "$2" | tr / _).log"
  "$3" -p "$4" --quiet --extra-arg=-Wno-unknown-warning-option "$2" >"$log" 2>&1 && rm -f "$log"
  exit 0' _ "$out" {} "$tidy" "$dir"
failed=$(find "$out" -name '*.log' | wc -l)
if [ "$failed" -gt 0 ]; then
  cat "$out"/*.log | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
  echo "tidy: findings in $failed of ${#files[@]} files"
  exit 1
fi
echo "tidy: ${#files[@]} files clean"
