#!/bin/bash
# pelzip against Info-ZIP zip on the files of one packet: wall time and
# archive size of pelzip on 1 and 4 threads and on its default (one per
# core), and of zip -1, -6 and -0. Run by hand; see bench/README.md.
#
#   bench/pack.sh [-b BUILD_DIR] [-d SCRATCH_DIR] [-n RUNS] [--size N] [--files DIR] [--keep]
#
# The files are those of the packet the door makes for a full scan of a
# board of N messages (default 250,000; written by sampleboard --large as in
# run.sh), or those in DIR as they are (a packet unpacked, say). Each run
# times every packer once, in turn, into a new archive; times are printed
# as median (min-max) of RUNS runs (default 7), and the ratio to zip -6 is
# the median of the per-run ratios.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
scratch=/tmp
runs=7
size=250000
files=""
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$2; shift ;;
    -d) scratch=$2; shift ;;
    -n) runs=$2; shift ;;
    --size) size=$2; shift ;;
    --files) files=$(cd "$2" && pwd); shift ;;
    --keep) keep=1 ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
  shift
done
build=$(cd "$build" && pwd)
pelorin=$build/door/pelorin tool=$build/bench/bench_tool
sampleboard=$build/tools/sampleboard/sampleboard pelzip=$build/tools/pelzip/pelzip
for p in zip unzip; do command -v $p >/dev/null || { echo "needs $p (Info-ZIP)" >&2; exit 1; }; done
for p in "$tool" "$pelzip"; do
  [ -x "$p" ] || { echo "no $p: build bench_tool and pelzip first" >&2; exit 1; }
done
unset PELZIP_THREADS  # the default is one thread per core

work=$(mktemp -d "$scratch/pelpack.XXXXXX")
[ $keep = 1 ] || trap 'rm -rf "$work"' EXIT

if [ -z "$files" ]; then
  for p in "$pelorin" "$sampleboard"; do [ -x "$p" ] || { echo "no $p: build pelorin sampleboard" >&2; exit 1; }; done
  "$sampleboard" "$work/board" --large "$size" --door-home "$work/home" --conflist >/dev/null
  "$tool" user "$work/home/USERS.PEL" "Joe Caller" 1 Z
  rm -f "$work/home/NEWUSER"
  sed -i "s|^PACK1QWK=.*|PACK1QWK=zip -0 -j -q|" "$work/home/PELORIN.CNF"
  "$tool" reset "$work/board/msgs" 1 >/dev/null  # the caller's pointers at 0: every message is new
  (cd "$work/home" && PELORIN_COM1=stdio PELORIN_CONSOLE=none "$tool" run -- "$pelorin" "$work/board/DOOR.SYS" EVENT) >/dev/null
  files=$work/files
  mkdir -p "$files"
  unzip -q "$work/home/local/SAMPLE.QWK" -d "$files"
  rm -rf "${work:?}/board" "${work:?}/home"
  what="the packet of a full scan of $size messages"
else
  what=$files
fi
count=$(find "$files" -maxdepth 1 -type f | wc -l)
bytes=$(find "$files" -maxdepth 1 -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
largest=$(find "$files" -maxdepth 1 -type f -printf '%s %f\n' | sort -n | tail -1)

echo "pelzip against zip, $(date -u '+%Y-%m-%d %H:%M') UTC, build $build," \
     "$runs runs, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "files: $what, $count files, $bytes bytes (largest: ${largest#* }, ${largest%% *} bytes)"

names=("pelzip -t 1" "pelzip -t 4" "pelzip (default)" "zip -1" "zip -6" "zip -0")
packer() {  # $1 index into names, $2 archive
  case $1 in
    0) "$tool" run -- "$pelzip" -a -t 1 "$2" * ;;
    1) "$tool" run -- "$pelzip" -a -t 4 "$2" * ;;
    2) "$tool" run -- "$pelzip" -a "$2" * ;;
    *) "$tool" run -- zip -q "${names[$1]#zip }" "$2" * ;;
  esac
}

declare -a times peaks
for _ in $(seq "$runs"); do
  for k in "${!names[@]}"; do
    out=$work/out$k.zip
    rm -f "$out"
    r=$(cd "$files" && packer "$k" "$out")
    [ "$(cut -d' ' -f3 <<<"$r")" = 0 ] || { echo "${names[$k]} failed" >&2; exit 1; }
    times[k]+="$(cut -d' ' -f1 <<<"$r") "
    peaks[k]+="$(cut -d' ' -f2 <<<"$r") "
  done
done

# "median (min-max)" of the numbers on stdin, with printf format $1.
stats() {
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f "-" f ")", m, v[1], v[NR] }'
}
zip6=4
z6size=$(stat -c %s "$work/out$zip6.zip")
for k in "${!names[@]}"; do
  size_k=$(stat -c %s "$work/out$k.zip")
  ratios=$(paste -d' ' <(tr ' ' '\n' <<<"${times[zip6]}" | grep .) <(tr ' ' '\n' <<<"${times[k]}" | grep .) |
           awk '{ print $1 / $2 }' | stats %.2f)
  printf '  %-17s %s s  %10d bytes (%+.2f%% of zip -6)  %s times as fast as zip -6  peak %s KiB\n' \
    "${names[$k]}" "$(tr ' ' '\n' <<<"${times[k]}" | grep . | stats %.3f)" "$size_k" \
    "$(awk -v a="$size_k" -v b="$z6size" 'BEGIN { print (a - b) * 100 / b }')" "$ratios" \
    "$(tr ' ' '\n' <<<"${peaks[k]}" | grep . | sort -n | tail -1)"
done

# The archives pelzip made are sound and the same whatever the thread count.
for k in 0 1 2; do
  unzip -tq "$work/out$k.zip" >/dev/null || { echo "unzip -t fails on the archive of ${names[$k]}" >&2; exit 1; }
done
if cmp -s "$work/out0.zip" "$work/out1.zip" && cmp -s "$work/out0.zip" "$work/out2.zip"; then
  echo "  pelzip's archives pass unzip -t and are the same bytes on every thread count"
else
  echo "  pelzip's archives pass unzip -t but differ between thread counts" >&2
  exit 1
fi
if [ $keep = 1 ]; then echo "kept $work"; fi
