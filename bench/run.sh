#!/bin/bash
# The door measured from outside, as a sysop's board meets it: real
# pelorin processes on generated boards of 255 conferences with texts of
# varied length and real words, against `cat` of the same bytes in paired,
# alternating runs. Run by hand on a quiet machine; see bench/README.md.
#
#   bench/run.sh [-b BUILD_DIR] [-d SCRATCH_DIR] [-n RUNS] [--big] [--sizes "N ..."]
#                [--only "SECTION ..."] [--keep]
#
# Sections: scan syscalls empty post nodes pack (default: all).
#   scan      full scan through CONTROL.DAT, no compression (the packer
#             command is `true`), for every size; received flags cleared and
#             the caller's pointers set to 0 before every run; MD5 of the packet
#   syscalls  system calls of a remote caller's download and of the same scan
#             in Auto-Pilot (strace -c -f), and of a caller idle at a prompt
#   empty     Auto-Pilot scan of a board with nothing new vs reaching the
#             first prompt
#   post      10,000 replies posted by Auto-Pilot (door start-up and unpack
#             included) vs `cat` appending the same bytes; 1,000- vs
#             1,000,000-message base
#   nodes     the same 10,000 replies split over 1, 4 and 8 nodes at once
#   pack      whole Auto-Pilot run with pelzip vs pelzip alone on the same
#             files; zip level 1 vs 6 on them
# Sizes default to "10000 250000"; --big adds 1000000 (about 560 MB of
# base and 600 MB of packet on SCRATCH_DIR's disk, which defaults to /tmp).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
scratch=/tmp
runs=5
sizes="10000 250000"
only="scan syscalls empty post nodes pack"
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$2; shift ;;
    -d) scratch=$2; shift ;;
    -n) runs=$2; shift ;;
    --big) sizes="$sizes 1000000" ;;
    --sizes) sizes=$2; shift ;;
    --only) only=$2; shift ;;
    --keep) keep=1 ;;
    *) sed -n '2,25p' "$0" >&2; exit 2 ;;
  esac
  shift
done
build=$(cd "$build" && pwd)
pelorin=$build/door/pelorin tool=$build/bench/bench_tool
sampleboard=$build/tools/sampleboard/sampleboard pelzip=$build/tools/pelzip/pelzip
command -v unzip >/dev/null || { echo "needs unzip" >&2; exit 1; }
for p in "$pelorin" "$tool" "$sampleboard" "$pelzip"; do
  [ -x "$p" ] || { echo "no $p: build pelorin bench_tool sampleboard pelzip first" >&2; exit 1; }
done
wants() { [[ " $only " == *" $1 "* ]]; }

work=$(mktemp -d "$scratch/pelbench.XXXXXX")
[ $keep = 1 ] || trap 'rm -rf "$work"' EXIT
export PELORIN_COM1=stdio PELORIN_CONSOLE=none PATH=$build/tools/pelzip:$PATH
largest=${sizes##* }

echo "pelorin benchmark, $(date -u '+%Y-%m-%d %H:%M') UTC, build $build" \
     "($(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)), $runs pairs, $(nproc) CPUs," \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"

# "median (min-max)" of the numbers on stdin, with printf format $1.
stats() {
  sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f "-" f ")", m, v[1], v[NR] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Columns of bench_tool's "SECONDS PEAK_KIB EXIT".
secs() { cut -d' ' -f1 <<<"$1"; }
peak() { cut -d' ' -f2 <<<"$1"; }
ok() { [ "$(cut -d' ' -f3 <<<"$1")" = 0 ] || { echo "a run failed: $2" >&2; exit 1; }; }

# pelzip -x refuses archives that unpack to more than 64 MiB: a big packet is
# read with unzip.
unpack() { unzip -q -o "$1" -d "$2"; }
set_packer() { sed -i "s|^PACK1QWK=.*|PACK1QWK=$2|" "$1/PELORIN.CNF"; }

# A board of $2 messages in 255 conferences at $1: the caller (Joe Caller,
# record 1, security 50) scans every conference in mode 1 with Zmodem.
make_board() {
  "$sampleboard" "$1/board" --large "$2" --door-home "$1/home" --conflist >/dev/null
  "$tool" user "$1/home/USERS.PEL" "Joe Caller" 1 Z
  rm -f "$1/home/NEWUSER"
  set_packer "$1/home" true
}
door_event() { (cd "$1/home" && "$tool" run -- "$pelorin" "$1/board/DOOR.SYS" EVENT); }
found() { grep 'Found [0-9]* messages' "$1/board/gen/CALLERS.TMP" | tail -1 | tr -dc 0-9; }

# --- full scan, paired with cat -------------------------------------------
scan_size() {
  local b=$work/scan$1 ratios="" doors="" cats="" peaks="" flags=0
  make_board "$b" "$1"
  local cat_cmd="cat $b/board/msgs/*.PTR $b/board/msgs/*.DAT $b/board/msgs/*.IDX > $b/cat.out"
  local bytes
  bytes=$(cat "$b"/board/msgs/*.{PTR,DAT,IDX} | wc -c)
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  door_event "$b" >/dev/null  # warms the page cache
  for i in $(seq "$runs"); do
    flags=$("$tool" reset "$b/board/msgs" 1)
    local d c
    d=$(door_event "$b"); ok "$d" "scan $1"
    c=$("$tool" run -- sh -c "$cat_cmd"); ok "$c" cat
    rm -f "$b/cat.out"
    doors+="$(secs "$d") " cats+="$(secs "$c") " peaks+="$(peak "$d") "
    ratios+="$(awk -v a="$(secs "$d")" -v b="$(secs "$c")" 'BEGIN { print a / b }') "
  done
  flags=$("$tool" reset "$b/board/msgs" 1)
  printf 'scan %7d msgs: %d selected, %d flag writes, %d MB read\n' "$1" "$(found "$b")" "$flags" $((bytes / 1000000))
  printf '  door %s s, cat %s s, ratio %s, door peak %s KiB\n' \
    "$(tr ' ' '\n' <<<"$doors" | grep . | stats %.3f)" "$(tr ' ' '\n' <<<"$cats" | grep . | stats %.3f)" \
    "$(tr ' ' '\n' <<<"$ratios" | grep . | stats %.2f)" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
  packet_md5 "$b" "$1"
}

# The packet's MESSAGES.DAT and NDX files, built with pelzip, for comparing
# with the packet of other code on the same board (the generator is seeded).
packet_md5() {
  local b=$1
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  set_packer "$b/home" "pelzip -a"
  rm -f "$b"/home/local/*
  door_event "$b" >/dev/null
  set_packer "$b/home" true
  mkdir -p "$b/packet"
  unpack "$b/home/local/SAMPLE.QWK" "$b/packet"
  local ndx
  ndx=$(cd "$b/packet" && ls | grep -i '\.ndx$' | sort | xargs md5sum | md5sum | cut -d' ' -f1)
  printf '  packet: MESSAGES.DAT md5 %s (%d bytes); %d NDX files, md5 of their md5sum list %s\n' \
    "$(md5sum <"$b/packet/MESSAGES.DAT" | cut -d' ' -f1)" "$(stat -c %s "$b/packet/MESSAGES.DAT")" \
    "$(ls "$b/packet" | grep -ci '\.ndx$')" "$ndx"
  rm -rf "$b/packet"
  "$tool" reset "$b/board/msgs" 1 >/dev/null
}

# --- system calls ---------------------------------------------------------
# Total calls (and futex calls) of one traced run, from strace -c -f.
calls() { awk '$NF == "total" { t = $4 } $NF == "futex" { f = $4 } END { print t + 0, f + 0 }' "$1"; }
remote() {  # $1 board, $2 strace output, the rest dialog steps after the first prompt
  local b=$1 out=$2; shift 2
  (cd "$b/home" && "$tool" dialog 'expect:Command? ' "$@" 'send:Q\r' -- \
     strace -c -f -o "$out" "$pelorin" "$b/board/com1/DOOR.SYS" >/dev/null)
}
syscalls() {
  local b=$work/scan$largest idle=5
  [ -d "$b" ] || make_board "$b" "$largest"
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  (cd "$b/home" && strace -c -f -o "$work/ap.txt" "$pelorin" "$b/board/DOOR.SYS" EVENT >/dev/null)
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  remote "$b" "$work/dl.txt" 'send:D;Y\r' 'expect:Command? '
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  remote "$b" "$work/base.txt"
  remote "$b" "$work/idle.txt" "sleep:$idle"
  read -r ap apf < <(calls "$work/ap.txt")
  read -r dl dlf < <(calls "$work/dl.txt")
  read -r base basef < <(calls "$work/base.txt")
  read -r idl _ < <(calls "$work/idle.txt")
  printf 'system calls, scan of %d messages (strace -c -f)\n' "$largest"
  printf '  Auto-Pilot run: %d calls (%d futex)\n' "$ap" "$apf"
  printf '  remote caller: %d calls (%d futex); start and quit alone %d (%d futex);' "$dl" "$dlf" "$base" "$basef"
  printf ' download %d, %.2f times Auto-Pilot\n' $((dl - base)) "$(awk -v a=$((dl - base)) -v b="$ap" 'BEGIN { print a / b }')"
  printf '  idle at the prompt: %d calls a second (%d more over %d s)\n' $(((idl - base) / idle)) $((idl - base)) $idle
}

# --- nothing new ------------------------------------------------------------
empty() {
  local b=$work/scan${sizes%% *} aps="" prompts="" ratios="" peaks=""
  [ -d "$b" ] || make_board "$b" "${sizes%% *}"
  "$tool" caught-up "$b/board/msgs" 1
  for i in $(seq "$runs"); do
    local a p m
    a=$(door_event "$b"); ok "$a" "empty scan"
    p=$(cd "$b/home" && "$tool" dialog 'expect:Command? ' mark 'send:Q\r' -- "$pelorin" "$b/board/com1/DOOR.SYS" 2>"$work/mark")
    m=$(awk '/^mark/ { print $2 }' "$work/mark")
    aps+="$(secs "$a") " prompts+="$m " peaks+="$(peak "$a") $(peak "$p") "
    ratios+="$(awk -v a="$(secs "$a")" -v b="$m" 'BEGIN { print a / b }') "
  done
  (cd "$b/home" && strace -f -c -e trace=openat,unlink,unlinkat -o "$work/empty.txt" \
     "$pelorin" "$b/board/DOOR.SYS" EVENT >/dev/null)
  printf 'nothing new, 255 conferences: Auto-Pilot scan %s s, first prompt %s s, ratio %s, peak %s KiB\n' \
    "$(tr ' ' '\n' <<<"$aps" | grep . | stats %.4f)" "$(tr ' ' '\n' <<<"$prompts" | grep . | stats %.4f)" \
    "$(tr ' ' '\n' <<<"$ratios" | grep . | stats %.2f)" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
  printf '  files opened %d, unlinked %d in that run\n' \
    "$(awk '$NF == "openat" { print $4 }' "$work/empty.txt")" \
    "$(awk '$NF == "unlink" || $NF == "unlinkat" { n += $4 } END { print n + 0 }' "$work/empty.txt")"
  "$tool" reset "$b/board/msgs" 1 >/dev/null
}

# --- posting ------------------------------------------------------------------
# A one-conference board with a base of $2 messages; the caller scans no
# conference, so the Auto-Pilot run after posting finds nothing.
post_board() {
  local p=$1
  rm -rf "$p"
  "$sampleboard" "$p/board" --large 10 --conferences 1 --door-home "$p/home" >/dev/null
  "$tool" base "$p/board/msgs/SFMSG" "$2"
  "$tool" user "$p/home/USERS.PEL" "Joe Caller" 0 Z
  rm -f "$p/home/NEWUSER"
  set_packer "$p/home" true
  cp "$p/home/USERS.PEL" "$p/USERS.PEL"
  for e in DAT PTR IDX; do stat -c %s "$p/board/msgs/SFMSG01.$e" >"$p/len.$e"; done
}
post_restore() {
  local p=$1
  for e in DAT PTR IDX; do truncate -s "$(cat "$p/len.$e")" "$p/board/msgs/SFMSG01.$e"; done
  cp "$p/USERS.PEL" "$p/home/USERS.PEL"
}
# Node $2's reply packet of $3 replies into $p/home/local$2 (node 0: LOCALDIR).
post_packet() {
  local p=$1 dir=$p/home/local${2#0}
  [ "$2" = 0 ] && dir=$p/home/local
  mkdir -p "$dir"
  "$tool" replies "$p/SAMPLE.MSG" SAMPLE "$3" 1000 "$2"
  rm -f "$dir/SAMPLE.REP"
  "$pelzip" -a "$dir/SAMPLE.REP" "$p/SAMPLE.MSG"
  rm -f "$p/SAMPLE.MSG"
}
posted() { echo $((($(stat -c %s "$1/board/msgs/SFMSG01.IDX") - $(cat "$1/len.IDX")) / 16)); }

post_base() {
  local p=$work/post$1 doors="" cats="" ratios="" peaks=""
  post_board "$p" "$1"
  post_packet "$p" 0 10000
  door_event "$p" >/dev/null
  [ "$(posted "$p")" = 10000 ] || { echo "posting into the $1 base posted $(posted "$p")" >&2; exit 1; }
  for e in DAT PTR IDX; do tail -c +$(($(cat "$p/len.$e") + 1)) "$p/board/msgs/SFMSG01.$e" >"$p/tail.$e"; done
  local m=$p/board/msgs/SFMSG01
  local cat_cmd="cat $p/tail.DAT >>$m.DAT && cat $p/tail.PTR >>$m.PTR && cat $p/tail.IDX >>$m.IDX"
  # The floor: posting's own system calls alone, on the same bytes (see
  # post-floor in bench_tool.cc), against its run's cat as well.
  local floors="" floor_ratios=""
  for i in $(seq "$runs"); do
    local d c f
    post_restore "$p"
    d=$(door_event "$p"); ok "$d" "post $1"
    post_restore "$p"
    c=$("$tool" run -- sh -c "$cat_cmd"); ok "$c" cat
    post_restore "$p"
    cp "$p/USERS.PEL" "$p/floor.users" && rm -f "$p/floor.log"
    f=$("$tool" post-floor "$m" "$p/tail" "$p/floor.users" "$p/floor.log")
    doors+="$(secs "$d") " cats+="$(secs "$c") " peaks+="$(peak "$d") " floors+="$f "
    ratios+="$(awk -v a="$(secs "$d")" -v b="$(secs "$c")" 'BEGIN { print a / b }') "
    floor_ratios+="$(awk -v a="$f" -v b="$(secs "$c")" 'BEGIN { print a / b }') "
  done
  post_restore "$p"
  # The unpacking inside the door's run, alone, for reference.
  local unpacks=""
  for i in $(seq "$runs"); do
    rm -rf "$p/unpacked" && mkdir -p "$p/unpacked"
    local u
    u=$("$tool" run -- "$pelzip" -x "$p/home/local/SAMPLE.REP" "$p/unpacked"); ok "$u" "pelzip -x"
    unpacks+="$(secs "$u") "
  done
  local md
  md=$(tr ' ' '\n' <<<"$doors" | grep . | median)
  printf 'post 10000 replies, base of %7d: door %s s (%.0f replies/s), cat %s s, ratio %s, peak %s KiB\n' "$1" \
    "$(tr ' ' '\n' <<<"$doors" | grep . | stats %.3f)" "$(awk -v s="$md" 'BEGIN { print 10000 / s }')" \
    "$(tr ' ' '\n' <<<"$cats" | grep . | stats %.4f)" "$(tr ' ' '\n' <<<"$ratios" | grep . | stats %.1f)" \
    "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
  printf '  of which unpacking the REP (pelzip -x alone): %s s\n' "$(tr ' ' '\n' <<<"$unpacks" | grep . | stats %.4f)"
  printf '  floor, posting'"'"'s system calls alone: %s s, ratio to cat %s\n' \
    "$(tr ' ' '\n' <<<"$floors" | grep . | stats %.4f)" "$(tr ' ' '\n' <<<"$floor_ratios" | grep . | stats %.1f)"
  # The system calls of one posting run, the door's and pelzip's (strace
  # slows every call, so the futex waits of the line driver's thread, which
  # wakes on a timer, count more than they do untraced).
  post_restore "$p"
  (cd "$p/home" && strace -c -f -o "$work/post.txt" "$pelorin" "$p/board/DOOR.SYS" EVENT >/dev/null)
  post_restore "$p"
  printf '  system calls (strace -c -f): %s\n' "$(awk '$NF == "total" { t = $4 }
    $NF ~ /^(fcntl|pwrite64|pread64|write|lseek|newfstatat|flock|futex)$/ { k[$NF] = $4 }
    END { printf "%d, %.1f a reply without futex;", t, (t - k["futex"]) / 10000
          for (n in k) printf " %s %d", n, k[n] }' "$work/post.txt")"
  echo "$md" >"$work/post_median.$1"
}

# --- multi-node posting -------------------------------------------------------
nodes() {
  local p=$work/nodes
  post_board "$p" 1000
  local one=""
  for n in 1 4 8; do
    for node in $(seq "$n"); do
      sed -e "s|^LOCALDIR=.*|LOCALDIR=$p/home/local$node/|" "$p/home/PELORIN.CNF" >"$p/home/NODE$node.CNF"
      printf 'WORKDIR=%s\r\nLOG=%s\r\n' "$p/work$node/" "$p/node$node.log" >>"$p/home/NODE$node.CNF"
      mkdir -p "$p/work$node"
      post_packet "$p" "$node" $((10000 / n))
    done
    local walls="" peaks=""
    for i in $(seq "$runs"); do
      post_restore "$p"
      local r
      r=$(cd "$p/home" && "$tool" nodes "$n" -- "$pelorin" "$p/board/DOOR.SYS" 'NODE{}.CNF' EVENT)
      [ "$(cut -d' ' -f3 <<<"$r")" = 0 ] || { echo "a node failed" >&2; exit 1; }
      [ "$(posted "$p")" = $((10000 / n * n)) ] || { echo "$n nodes posted $(posted "$p")" >&2; exit 1; }
      walls+="$(secs "$r") " peaks+="$(peak "$r") "
    done
    post_restore "$p"
    local md rate
    md=$(tr ' ' '\n' <<<"$walls" | grep . | median)
    rate=$(awk -v s="$md" -v c=$((10000 / n * n)) 'BEGIN { print c / s }')
    [ -n "$one" ] || one=$rate
    printf 'post 10000 replies on %d node(s) at once (multi-node): %s s, %.0f replies/s, %.2f of one node, peak %s KiB\n' \
      "$n" "$(tr ' ' '\n' <<<"$walls" | grep . | stats %.3f)" "$rate" "$(awk -v a="$rate" -v b="$one" 'BEGIN { print a / b }')" \
      "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
  done
}

# --- the packer -----------------------------------------------------------------
pack() {
  local b=$work/scan$largest whole="" alone="" ratios="" peaks=""
  [ -d "$b" ] || make_board "$b" "$largest"
  set_packer "$b/home" "pelzip -a"
  # The files the door packs, kept by one run for the packer-alone runs.
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  rm -f "$b"/home/local/*
  door_event "$b" >/dev/null
  rm -rf "$b/files" && mkdir -p "$b/files"
  unpack "$b/home/local/SAMPLE.QWK" "$b/files"
  for i in $(seq "$runs"); do
    "$tool" reset "$b/board/msgs" 1 >/dev/null
    rm -f "$b"/home/local/* "$b/alone.qwk"
    local w a
    w=$(door_event "$b"); ok "$w" "Auto-Pilot with pelzip"
    a=$(cd "$b/files" && "$tool" run -- sh -c "$pelzip -a $b/alone.qwk *"); ok "$a" "pelzip alone"
    whole+="$(secs "$w") " alone+="$(secs "$a") " peaks+="$(peak "$w") "
    ratios+="$(awk -v a="$(secs "$w")" -v b="$(secs "$a")" 'BEGIN { print a / b }') "
  done
  set_packer "$b/home" true
  printf 'Auto-Pilot with pelzip, %d messages: %s s; pelzip alone %s s; ratio %s; peak %s KiB, packet %d bytes\n' \
    "$largest" "$(tr ' ' '\n' <<<"$whole" | grep . | stats %.3f)" "$(tr ' ' '\n' <<<"$alone" | grep . | stats %.3f)" \
    "$(tr ' ' '\n' <<<"$ratios" | grep . | stats %.2f)" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)" \
    "$(stat -c %s "$b/alone.qwk")"
  if command -v zip >/dev/null; then
    for level in 1 6; do
      local t="" s=0
      for i in $(seq "$runs"); do
        rm -f "$b/z$level.zip"
        local r
        r=$(cd "$b/files" && "$tool" run -- sh -c "zip -q -$level $b/z$level.zip *"); ok "$r" zip
        t+="$(secs "$r") "
      done
      s=$(stat -c %s "$b/z$level.zip")
      printf '  zip -%d on the same files: %s s, %d bytes\n' "$level" "$(tr ' ' '\n' <<<"$t" | grep . | stats %.3f)" "$s"
    done
  fi
  "$tool" reset "$b/board/msgs" 1 >/dev/null
}

if wants scan; then for n in $sizes; do scan_size "$n"; done; fi
if wants syscalls; then syscalls; fi
if wants empty; then empty; fi
if wants post; then
  post_base 1000
  post_base 1000000
  printf 'post: the 1,000,000-message base takes %.2f times the 1,000-message one (medians)\n' \
    "$(awk -v a="$(cat "$work/post_median.1000000")" -v b="$(cat "$work/post_median.1000")" 'BEGIN { print a / b }')"
fi
if wants nodes; then nodes; fi
if wants pack; then pack; fi
if [ $keep = 1 ]; then echo "kept $work"; fi
