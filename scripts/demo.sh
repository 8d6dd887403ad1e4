#!/bin/bash
# The door's main job on the bundled sample board: builds everything, makes
# the board with a reply packet waiting in LOCALDIR, runs Auto-Pilot on it,
# and shows what happened: the replies posted and the packet made.
# With --board it stops once the board is made, its caller's mail unread,
# for a session of your own (README: a local session, callers over telnet).
set -euo pipefail
board_only=0
case ${1:-} in
  --board) board_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--board]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
src=$PWD
./scripts/install-deps.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TESTS=OFF >/dev/null
ninja -C build-demo pelorin pelzip sampleboard qwktool areatag >/dev/null
bin=$src/build-demo
demo=$src/demo
# PELORIN.CNF names the archiver by its bare name when the checkout's path is
# too long for the field; the door then finds it on PATH.
export PATH="$bin/tools/pelzip:$PATH"
rm -rf "$demo"

echo "== Making the sample board in demo/"
"$bin/tools/sampleboard/sampleboard" "$demo" --door-home "$demo/home" \
  --pelzip "$bin/tools/pelzip/pelzip" --conflist
home=$demo/home
if [ $board_only = 1 ]; then
  echo
  echo "== The board is ready; its caller's mail is unread. The archiver PELORIN.CNF names:"
  echo "export PATH=$bin/tools/pelzip:\$PATH"
  exit 0
fi
bbsid=$(sed -n 's/^BBSID=//p' "$home/PELORIN.CNF" | tr -d '\r')
localdir=$(sed -n 's/^LOCALDIR=//p' "$home/PELORIN.CNF" | tr -d '\r')
case $localdir in /*) ;; *) localdir=$home/$localdir ;; esac

echo
echo "== A caller's reader left a reply packet in $localdir"
work=$(mktemp -d)
"$bin/tools/qwktool/qwktool" reply "$work/$bbsid.MSG" "$bbsid" "Joe Caller" \
  "1/1|Sam Sysop|Re: Welcome to the board|Thanks for the board!
The packet opened fine in my reader." \
  "3|All|Offline at last|Reading mail on the train now."
"$bin/tools/pelzip/pelzip" -a "$localdir$bbsid.REP" "$work/$bbsid.MSG"
rm -rf "$work"
ls -l "$localdir"

echo
echo "== Auto-Pilot: pelorin DOOR.SYS EVENT"
(cd "$home" && PELORIN_CONSOLE=none "$bin/door/pelorin" "$demo/DOOR.SYS" EVENT </dev/null) || true

echo
echo "== The log"
cat "$home/PELORIN.LOG" 2>/dev/null || sed 's/^    //' "$demo/gen/CALLERS.TMP"

echo
echo "== The replies as the board holds them now: the newest message of conferences 1 and 3"
"$bin/tools/qwktool/qwktool" base "$demo/msgs/SFMSG" 1 1
"$bin/tools/qwktool/qwktool" base "$demo/msgs/SFMSG" 3 1

echo
echo "== The packet made for the caller"
packet=$(ls "$localdir$bbsid".QW* | grep -v REP | head -n 1)
unzip -l "$packet"
view=$(mktemp -d)
unzip -q -o "$packet" -d "$view"
"$bin/tools/qwktool/qwktool" packet "$view" 12
rm -rf "$view"
