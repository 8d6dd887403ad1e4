#!/bin/bash
# Start-up cost of the door: the time from starting pelorin to its first
# command prompt, and its peak memory, for a board of 255 conferences and a
# USERS.PEL of 10,000 callers (the caller's record is the last one, so the
# search reads the whole file). A trivial C++ program's peak memory is
# measured the same way for comparison.
#
#   bench/startup_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build (a RelWithDebInfo build gives the fair figures;
# a sanitizer build costs several times the memory).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-5}
pelorin=$build/door/pelorin
[ -x "$pelorin" ] || { echo "no $pelorin; build the pelorin target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d /tmp/pelorin-bench.XXXXXX)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
home=$work/home gen=$work/bbs/gen main=$work/bbs/main
mkdir -p "$home" "$gen" "$main" "$work/bbs/MSGS"
cp "$here"/data/* "$home"/ 2>/dev/null || true
printf '(Z) Zmodem\r\nsz %%F%%\r\nrz\r\n' >"$home/PELXFER.DAT"
: >"$home/PELORIN.CNF"
rm -f "$home/PELNEWS" "$home/NEWUSER"

# The board: SFNODE.DAT, SFSYSTEM.DAT, SFUSERS.DAT, 255 conferences in
# SFMCONF.DAT with their short names, and USERS.PEL.
perl -e '
  my ($gen, $main, $home) = @ARGV;
  sub text { my ($s, $w) = @_; $s = substr($s, 0, $w); return chr(length $s) . $s . ("\0" x ($w - length $s)); }
  sub put { my ($path, $bytes) = @_; open(my $f, ">:raw", $path) or die "$path: $!"; print $f $bytes; close $f; }
  my $node = "\0" x 130;
  substr($node, 47, 29) = text("M:\\BLT\\", 28);
  substr($node, 105, 25) = text("M:\\MSGS\\", 24);
  put("$gen/SFNODE.DAT", $node);
  put("$main/SFSYSTEM.DAT", ("\0" x 15) . pack("s<", 100) . ("\0" x 47));
  put("$main/SFUSERS.DAT", join("", map { my $r = text($_, 30); $r . ("\0" x (315 - length $r)) } ("SYSOP", "BENCH CALLER")));
  my ($conf, $list) = ("", "");
  for my $n (1 .. 255) {
    my $r = pack("s<", $n % 3 ? 0 : 50) . "\0" . text("Conference number $n of the bench board", 40) . "\0\1";
    $conf .= $r . ("\0" x (128 - length $r));
    $list .= "CONF$n\r\n";
  }
  put("$gen/SFMCONF.DAT", $conf);
  put("$home/CONFLIST.PEL", $list);
  my $users = "";
  for my $n (1 .. 10000) {
    my $name = $n == 10000 ? "BENCH CALLER" : "CALLER NUMBER $n";
    my $r = $name . ("\0" x (30 - length $name)) . "2612011000" . ("\0" x 64) . " 1\1\1\1" . ("\0" x 9) . pack("v", 200) . ("\0" x 8);
    $users .= $r;
  }
  put("$home/USERS.PEL", $users);
' "$gen" "$main" "$home"

lines=(COM1: 38400 8 1 38400 Y N N N "BENCH CALLER" "SPRINGFIELD" 555-0101 555-0102 PW 20 1 12-01-26 3600 60 NG 23
       N 1 1 12-31-99 1 Z 0 0 0 9999 01-01-70 "$main/" "$gen/" SYSOP "" 04:30 Y N Y 7 0 12-01-26 10:00 09:00 99 0 0 0 "" 1 0)
printf '%s\r\n' "${lines[@]}" >"$gen/DOOR.SYS"

now() { date +%s%N; }

# One run: starts the door with its line on a FIFO, waits for the prompt,
# quits. Prints "milliseconds-to-prompt max-rss-kB".
run_once() {
  rm -f "$work/in" "$work/out" "$work/time.txt"
  mkfifo "$work/in"
  local start end
  start=$(now)
  (cd "$home" && PELORIN_COM1=stdio PELORIN_CONSOLE=none PELORIN_DRIVE_M="$work/bbs" \
     /usr/bin/time -f '%M' -o "$work/time.txt" "$pelorin" "$gen/DOOR.SYS" <"$work/in" >"$work/out") &
  local pid=$!
  exec 3>"$work/in"
  until grep -q 'Command? ' "$work/out" 2>/dev/null; do
    sleep 0.002
    kill -0 $pid 2>/dev/null || { echo "pelorin ended early" >&2; cat "$work/out" >&2; exit 1; }
  done
  end=$(now)
  printf 'Q\r' >&3
  exec 3>&-
  wait $pid
  echo "$(( (end - start) / 1000000 )) $(cat "$work/time.txt")"
}

cat >"$work/trivial.cc" <<'CC'
#include <iostream>
#include <string>
int main() { std::string s = "hello"; std::cout << s << '\n'; }
CC
c++ -O2 -o "$work/trivial" "$work/trivial.cc"
trivial_rss=$(/usr/bin/time -f '%M' "$work/trivial" 2>&1 >/dev/null | tail -1)

echo "pelorin start-up, 255 conferences, USERS.PEL of 10,000 callers ($runs runs, $build)"
total=0 best=999999 rss=0
for i in $(seq "$runs"); do
  read -r ms kb < <(run_once)
  echo "  run $i: ${ms} ms to the first prompt, peak RSS ${kb} kB"
  total=$((total + ms)); [ "$ms" -lt "$best" ] && best=$ms; [ "$kb" -gt "$rss" ] && rss=$kb
done
echo "mean $((total / runs)) ms, best $best ms, peak RSS $rss kB"
echo "trivial C++ program: peak RSS $trivial_rss kB"
[ -s "$home/USERS.PEL" ] && echo "USERS.PEL: $(( $(stat -c %s "$home/USERS.PEL") / 128 )) records after the runs"
