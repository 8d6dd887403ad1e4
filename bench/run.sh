#!/bin/bash
# The door measured from outside, as a sysop's board meets it: real
# pelorin processes on generated boards of 255 conferences with texts of
# varied length and real words, against `cat` of the same bytes in paired,
# alternating runs. Run by hand on a quiet machine; see bench/README.md.
#
#   bench/run.sh [-b BUILD_DIR] [--before BUILD_DIR] [-d SCRATCH_DIR] [-n RUNS] [--big]
#                [--sizes "N ..."] [--corpora "words hard"] [--only "SECTION ..."] [--keep]
#
# --before names a build of older code: its door runs in every pair of the
# scan, autopilot and download sections too, alternating with this one.
# Corpora: words (20 to about 420 bytes of words in lines up to 70 columns)
# and hard (about 860 bytes a message of lines at the wrap column, runs
# without blanks, empty lines and double blanks); both by default.
#
# Sections: scan syscalls empty post nodes autopilot download pack (default: all).
#   scan      full scan through CONTROL.DAT, no compression (the packer
#             command is `true`), for every size and corpus; received flags
#             cleared and the caller's pointers set to 0 before every run;
#             MD5 of the packet
#   autopilot the whole Auto-Pilot run with a storing packer (zip -0 -j) and
#             the HomeDir and LOCALDIR copies, against the scan alone plus
#             that packer alone on the same files (largest size, each corpus)
#   download  a remote caller on a socket typing D;Y, to the end of a real
#             rz, against the scan alone plus the packer alone plus sz to rz
#             of the same packet alone (10,000 and the largest size)
#   syscalls  system calls of a remote caller's download and of the same scan
#             in Auto-Pilot (strace -c -f), and of a caller idle at a prompt
#   empty     Auto-Pilot scan of a board with nothing new vs reaching the
#             first prompt
#   post      10,000 replies posted by Auto-Pilot (door start-up and unpack
#             included) vs `cat` appending the same bytes; 1,000- vs
#             1,000,000-message base
#   nodes     the same 10,000 replies split over 1, 4 and 8 nodes at once,
#             into one conference and each node into a conference of its own
#   pack      whole Auto-Pilot run with pelzip vs pelzip alone on the same
#             files; pelzip on 1, 4 and all threads against zip -1, -6 and
#             -0 on them (bench/pack.sh)
# Sizes default to "10000 250000"; --big adds 1000000 (about 560 MB of
# base and 600 MB of packet on SCRATCH_DIR's disk, which defaults to /tmp).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
scratch=/tmp
runs=5
sizes="10000 250000"
only="scan syscalls empty post nodes autopilot download pack"
corpora="words hard"
before=""
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$2; shift ;;
    --before) before=$2; shift ;;
    --corpora) corpora=$2; shift ;;
    -d) scratch=$2; shift ;;
    -n) runs=$2; shift ;;
    --big) sizes="$sizes 1000000" ;;
    --sizes) sizes=$2; shift ;;
    --only) only=$2; shift ;;
    --keep) keep=1 ;;
    *) sed -n '2,40p' "$0" >&2; exit 2 ;;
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
old_pelorin=""
if [ -n "$before" ]; then
  old_pelorin=$(cd "$before" && pwd)/door/pelorin
  [ -x "$old_pelorin" ] || { echo "no $old_pelorin" >&2; exit 1; }
fi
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
# "median (min-max)" of a space-separated list $1 with format $2; a / b.
st() { tr ' ' '\n' <<<"$1" | grep . | stats "$2"; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# pelzip -x refuses archives that unpack to more than 64 MiB: a big packet is
# read with unzip.
unpack() { unzip -q -o "$1" -d "$2"; }
set_packer() { sed -i "s|^PACK1QWK=.*|PACK1QWK=$2|" "$1/PELORIN.CNF"; }

# A board of $2 messages in 255 conferences at $1, texts of corpus $3
# (words by default): the caller (Joe Caller, record 1, security 50) scans
# every conference in mode 1 with Zmodem.
make_board() {
  local texts=""
  [ "${3:-words}" = hard ] && texts=--hard-texts
  "$sampleboard" "$1/board" --large "$2" $texts --door-home "$1/home" --conflist >/dev/null
  "$tool" user "$1/home/USERS.PEL" "Joe Caller" 1 Z
  rm -f "$1/home/NEWUSER"
  set_packer "$1/home" true
}
# The board of size $1 and corpus $2, made when missing.
scan_board() {
  local b=$work/scan-$2-$1
  [ -d "$b" ] || make_board "$b" "$1" "$2"
  echo "$b"
}
door_event() { (cd "$1/home" && "$tool" run -- "${2:-$pelorin}" "$1/board/DOOR.SYS" EVENT); }
found() { grep 'Found [0-9]* messages' "$1/board/gen/CALLERS.TMP" | tail -1 | tr -dc 0-9; }

# --- full scan, paired with cat -------------------------------------------
scan_size() {
  local b ratios="" doors="" cats="" peaks="" flags=0 olds="" old_ratios=""
  b=$(scan_board "$1" "$2")
  local cat_cmd="cat $b/board/msgs/*.PTR $b/board/msgs/*.DAT $b/board/msgs/*.IDX > $b/cat.out"
  local bytes
  bytes=$(cat "$b"/board/msgs/*.{PTR,DAT,IDX} | wc -c)
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  door_event "$b" >/dev/null  # warms the page cache
  for i in $(seq "$runs"); do
    flags=$("$tool" reset "$b/board/msgs" 1)
    local d c o
    # The older build goes first in every other pair.
    if [ -n "$old_pelorin" ] && [ $((i % 2)) = 0 ]; then
      o=$(door_event "$b" "$old_pelorin"); ok "$o" "scan $1 (before)"
      "$tool" reset "$b/board/msgs" 1 >/dev/null
    fi
    d=$(door_event "$b"); ok "$d" "scan $1"
    c=$("$tool" run -- sh -c "$cat_cmd"); ok "$c" cat
    rm -f "$b/cat.out"
    doors+="$(secs "$d") " cats+="$(secs "$c") " peaks+="$(peak "$d") "
    ratios+="$(div "$(secs "$d")" "$(secs "$c")") "
    if [ -n "$old_pelorin" ] && [ $((i % 2)) = 1 ]; then
      "$tool" reset "$b/board/msgs" 1 >/dev/null
      o=$(door_event "$b" "$old_pelorin"); ok "$o" "scan $1 (before)"
    fi
    if [ -n "$old_pelorin" ]; then
      olds+="$(secs "$o") " old_ratios+="$(div "$(secs "$o")" "$(secs "$c")") "
    fi
  done
  flags=$("$tool" reset "$b/board/msgs" 1)
  printf 'scan %7d msgs, %s texts: %d selected, %d flag writes, %d MB read\n' "$1" "$2" "$(found "$b")" "$flags" \
    $((bytes / 1000000))
  printf '  door %s s, cat %s s, ratio %s, door peak %s KiB\n' \
    "$(st "$doors" %.3f)" "$(st "$cats" %.3f)" "$(st "$ratios" %.2f)" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
  if [ -n "$old_pelorin" ]; then
    printf '  before: door %s s, ratio to cat %s\n' "$(st "$olds" %.3f)" "$(st "$old_ratios" %.2f)"
  fi
  packet_md5 "$b"
  if [ -n "$old_pelorin" ]; then
    printf '  before:'
    packet_md5 "$b" "$old_pelorin"
  fi
}

# The packet's MESSAGES.DAT and NDX files, built with pelzip, for comparing
# with the packet of other code on the same board (the generator is seeded).
packet_md5() {
  local b=$1
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  set_packer "$b/home" "pelzip -a"
  rm -f "$b"/home/local/*
  door_event "$b" "${2:-$pelorin}" >/dev/null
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

# --- Auto-Pilot with a storing packer -------------------------------------------
# The packet's files, as the door packed them, in $1/files.
packet_files() {
  local b=$1
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  set_packer "$b/home" "zip -q -0 -j"
  rm -f "$b"/home/local/* "$b/home/SAMPLE.QWK"
  door_event "$b" >/dev/null
  rm -rf "$b/files" && mkdir -p "$b/files"
  unpack "$b/home/local/SAMPLE.QWK" "$b/files"
  rm -f "$b"/home/local/* "$b/home/SAMPLE.QWK"
  set_packer "$b/home" true
}
# One Auto-Pilot run of door $2 with zip -0 -j: the packet goes to HomeDir and LOCALDIR.
stored_event() {
  local b=$1
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  rm -f "$b"/home/local/* "$b/home/SAMPLE.QWK"
  set_packer "$b/home" "zip -q -0 -j"
  door_event "$b" "$2"
  set_packer "$b/home" true
}
autopilot() {
  local corpus b wholes scans zips ratios olds old_ratios peaks copies
  for corpus in $corpora; do
    b=$(scan_board "$largest" "$corpus")
    packet_files "$b"
    wholes="" scans="" zips="" ratios="" olds="" old_ratios="" peaks=""
    for i in $(seq "$runs"); do
      local w s z o
      w=$(stored_event "$b" "$pelorin"); ok "$w" "Auto-Pilot with zip -0"
      [ -f "$b/home/local/SAMPLE.QWK" ] || { echo "no packet in LOCALDIR" >&2; exit 1; }
      copies=$(printf 'HomeDir copy %s, LOCALDIR copy %s (links %s, %s; %s)' "$(stat -c %a "$b/home/SAMPLE.QWK")" \
        "$(stat -c %a "$b/home/local/SAMPLE.QWK")" "$(stat -c %h "$b/home/SAMPLE.QWK")" \
        "$(stat -c %h "$b/home/local/SAMPLE.QWK")" \
        "$([ "$b/home/SAMPLE.QWK" -ef "$b/home/local/SAMPLE.QWK" ] && echo one file || echo two files)")
      "$tool" reset "$b/board/msgs" 1 >/dev/null
      s=$(door_event "$b"); ok "$s" "scan alone"
      rm -f "$b/alone.zip"
      z=$(cd "$b/files" && "$tool" run -- sh -c "zip -q -0 -j $b/alone.zip *"); ok "$z" "zip -0 alone"
      wholes+="$(secs "$w") " scans+="$(secs "$s") " zips+="$(secs "$z") " peaks+="$(peak "$w") "
      ratios+="$(awk -v w="$(secs "$w")" -v s="$(secs "$s")" -v z="$(secs "$z")" 'BEGIN { print w / (s + z) }') "
      if [ -n "$old_pelorin" ]; then
        o=$(stored_event "$b" "$old_pelorin"); ok "$o" "Auto-Pilot with zip -0 (before)"
        olds+="$(secs "$o") "
        old_ratios+="$(awk -v w="$(secs "$o")" -v s="$(secs "$s")" -v z="$(secs "$z")" 'BEGIN { print w / (s + z) }') "
      fi
    done
    printf 'Auto-Pilot with zip -0 -j, %d msgs, %s texts: %s s; scan alone %s s; zip -0 alone %s s;' \
      "$largest" "$corpus" "$(st "$wholes" %.3f)" "$(st "$scans" %.3f)" "$(st "$zips" %.3f)"
    printf ' ratio to scan + zip %s; packet %d bytes; peak %s KiB\n' "$(st "$ratios" %.2f)" \
      "$(stat -c %s "$b/alone.zip")" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
    printf '  %s, after a run of this build\n' "$copies"
    if [ -n "$old_pelorin" ]; then
      printf '  before: %s s, ratio to scan + zip %s\n' "$(st "$olds" %.3f)" "$(st "$old_ratios" %.2f)"
    fi
    rm -f "$b"/home/local/* "$b/home/SAMPLE.QWK"
    "$tool" reset "$b/board/msgs" 1 >/dev/null
  done
}

# --- remote download over a socket ----------------------------------------------
# A remote caller on a socket: D;Y at the first prompt, the caller's rz in
# $b/recv, Q at the next prompt. Prints the seconds from D;Y to rz's end.
remote_download() {
  local b=$1 r
  "$tool" reset "$b/board/msgs" 1 >/dev/null
  rm -rf "$b/recv" "$b/home/SAMPLE.QWK" && mkdir -p "$b/recv"
  set_packer "$b/home" "zip -q -0 -j"
  r=$(cd "$b/home" && "$tool" dialog --socket 'expect:Command? ' mark 'send:D;Y\r' 'expect:rz\r' "rz:$b/recv" \
        'expect:Command? ' 'send:Q\r' -- "$2" "$b/board/com1/DOOR.SYS" 2>"$work/marks")
  set_packer "$b/home" true
  ok "$r" "remote download"
  [ -s "$b/recv/SAMPLE.QWK" ] || { echo "rz received nothing" >&2; exit 1; }
  # rz writes its own notes (ended by carriage returns) to the same file.
  grep -ao 'mark [0-9.]*' "$work/marks" | awk '{ m[++n] = $2 } END { print m[2] - m[1] }'
}
download() {
  local n b dls scans zips szs ratios full_ratios olds old_ratios
  for n in $(printf '%s\n' 10000 $sizes | sort -nu); do
    b=$(scan_board "$n" words)
    # The caller's time must cover the estimate at the fastest rate the
    # drop file can state, or a big packet is refused.
    sed -i -e '2s/.*/99999\r/' -e '18s/.*/599940\r/' -e '19s/.*/9999\r/' "$b/board/com1/DOOR.SYS"
    packet_files "$b"
    rm -f "$b/alone.zip"
    (cd "$b/files" && zip -q -0 -j "$b/alone.zip" ./*)
    dls="" scans="" zips="" szs="" ratios="" full_ratios="" olds="" old_ratios=""
    for i in $(seq "$runs"); do
      local d s z t o
      d=$(remote_download "$b" "$pelorin"); [ -n "$d" ] || exit 1
      "$tool" reset "$b/board/msgs" 1 >/dev/null
      s=$(door_event "$b"); ok "$s" "scan alone"
      rm -f "$b/alone2.zip"
      z=$(cd "$b/files" && "$tool" run -- sh -c "zip -q -0 -j $b/alone2.zip *"); ok "$z" "zip -0 alone"
      rm -rf "$b/recv2" && mkdir -p "$b/recv2"
      t=$("$tool" sz-rz "$b/alone.zip" "$b/recv2"); ok "$t" "sz to rz"
      dls+="$d " scans+="$(secs "$s") " zips+="$(secs "$z") " szs+="$(secs "$t") "
      ratios+="$(awk -v d="$d" -v s="$(secs "$s")" -v t="$(secs "$t")" 'BEGIN { print d / (s + t) }') "
      full_ratios+="$(awk -v d="$d" -v s="$(secs "$s")" -v z="$(secs "$z")" -v t="$(secs "$t")" \
        'BEGIN { print d / (s + z + t) }') "
      if [ -n "$old_pelorin" ]; then
        o=$(remote_download "$b" "$old_pelorin"); [ -n "$o" ] || exit 1
        olds+="$o "
        old_ratios+="$(awk -v d="$o" -v s="$(secs "$s")" -v t="$(secs "$t")" 'BEGIN { print d / (s + t) }') "
      fi
    done
    printf 'remote download over a socket, %d msgs (zip -0 -j, real sz to rz): D;Y to the end of rz %s s\n' \
      "$n" "$(st "$dls" %.3f)"
    printf '  scan alone %s s, zip -0 alone %s s, sz to rz alone %s s (%d bytes)\n' "$(st "$scans" %.3f)" \
      "$(st "$zips" %.3f)" "$(st "$szs" %.3f)" "$(stat -c %s "$b/alone.zip")"
    printf '  ratio to scan + sz-rz %s; to scan + zip + sz-rz %s\n' "$(st "$ratios" %.2f)" "$(st "$full_ratios" %.2f)"
    if [ -n "$old_pelorin" ]; then
      printf '  before: %s s, ratio to scan + sz-rz %s\n' "$(st "$olds" %.3f)" "$(st "$old_ratios" %.2f)"
    fi
  done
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
  local b idle=5
  b=$(scan_board "$largest" words)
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
  local b aps="" prompts="" ratios="" peaks=""
  b=$(scan_board "${sizes%% *}" words)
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
  "$sampleboard" "$p/board" --large 10 --conferences "${3:-1}" --door-home "$p/home" >/dev/null
  "$tool" base "$p/board/msgs/SFMSG" "$2"
  "$tool" user "$p/home/USERS.PEL" "Joe Caller" 0 Z
  rm -f "$p/home/NEWUSER"
  set_packer "$p/home" true
  cp "$p/home/USERS.PEL" "$p/USERS.PEL"
  for f in "$p"/board/msgs/SFMSG*.{DAT,PTR,IDX}; do stat -c %s "$f" >"$p/len.$(basename "$f")"; done
  for e in DAT PTR IDX; do cp "$p/len.SFMSG01.$e" "$p/len.$e"; done
}
post_restore() {
  local p=$1 f
  for f in "$p"/board/msgs/SFMSG*.{DAT,PTR,IDX}; do truncate -s "$(cat "$p/len.$(basename "$f")")" "$f"; done
  cp "$p/USERS.PEL" "$p/home/USERS.PEL"
}
# Node $2's reply packet of $3 replies (into conference $4, default 1) into
# $p/home/local$2 (node 0: LOCALDIR).
post_packet() {
  local p=$1 dir=$p/home/local${2#0}
  [ "$2" = 0 ] && dir=$p/home/local
  mkdir -p "$dir"
  "$tool" replies "$p/SAMPLE.MSG" SAMPLE "$3" 1000 "$2" "${4:-1}"
  rm -f "$dir/SAMPLE.REP"
  "$pelzip" -a "$dir/SAMPLE.REP" "$p/SAMPLE.MSG"
  rm -f "$p/SAMPLE.MSG"
}
# Replies posted since the restore, over every base.
posted() {
  local p=$1 f n=0
  for f in "$p"/board/msgs/SFMSG*.IDX; do
    n=$((n + ($(stat -c %s "$f") - $(cat "$p/len.$(basename "$f")")) / 16))
  done
  echo $n
}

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
  # post-floor in bench_tool.cc), timed as a process like the door, against
  # its run's cat as well.
  local floors="" floor_ratios=""
  for i in $(seq "$runs"); do
    local d c f
    post_restore "$p"
    d=$(door_event "$p"); ok "$d" "post $1"
    post_restore "$p"
    c=$("$tool" run -- sh -c "$cat_cmd"); ok "$c" cat
    post_restore "$p"
    cp "$p/USERS.PEL" "$p/floor.users" && rm -f "$p/floor.log"
    # A process of its own, as the door is: its start and end are counted.
    f=$("$tool" run -- "$tool" post-floor "$m" "$p/tail" "$p/floor.users" "$p/floor.log"); ok "$f" post-floor
    f=$(secs "$f")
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
  post_board "$p" 1000 8
  local layout
  for layout in one own; do
    local one=""
    for n in 1 4 8; do
      for node in $(seq "$n"); do
        sed -e "s|^LOCALDIR=.*|LOCALDIR=$p/home/local$node/|" "$p/home/PELORIN.CNF" >"$p/home/NODE$node.CNF"
        printf 'WORKDIR=%s\r\nLOG=%s\r\n' "$p/work$node/" "$p/node$node.log" >>"$p/home/NODE$node.CNF"
        mkdir -p "$p/work$node"
        post_packet "$p" "$node" $((10000 / n)) "$([ $layout = own ] && echo "$node" || echo 1)"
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
      printf 'post 10000 replies on %d node(s) at once (multi-node), %s: %s s, %.0f replies/s, %.2f of one node, peak %s KiB\n' \
        "$n" "$([ $layout = own ] && echo "a conference each" || echo "one conference")" "$(st "$walls" %.3f)" "$rate" \
        "$(div "$rate" "$one")" "$(tr ' ' '\n' <<<"$peaks" | grep . | sort -n | tail -1)"
    done
  done
}

# --- the packer -----------------------------------------------------------------
pack() {
  local b whole="" alone="" ratios="" peaks=""
  b=$(scan_board "$largest" words)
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
  # pelzip on 1, 4 and all threads against zip -1, -6 and -0 on the same files.
  if command -v zip >/dev/null; then
    "$here/bench/pack.sh" -b "$build" -d "$scratch" -n "$runs" --files "$b/files"
  fi
  "$tool" reset "$b/board/msgs" 1 >/dev/null
}

if wants scan; then for c in $corpora; do for n in $sizes; do scan_size "$n" "$c"; done; done; fi
if wants syscalls; then syscalls; fi
if wants empty; then empty; fi
if wants post; then
  post_base 1000
  post_base 1000000
  printf 'post: the 1,000,000-message base takes %.2f times the 1,000-message one (medians)\n' \
    "$(awk -v a="$(cat "$work/post_median.1000000")" -v b="$(cat "$work/post_median.1000")" 'BEGIN { print a / b }')"
fi
if wants nodes; then nodes; fi
if wants autopilot; then autopilot; fi
if wants download; then download; fi
if wants pack; then pack; fi
if [ $keep = 1 ]; then echo "kept $work"; fi
