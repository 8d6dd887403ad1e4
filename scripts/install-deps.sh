#!/bin/sh
# Installs the Debian packages that building, testing and running the door need
# (dosbox and nasm: the test of a DOS board in an emulator).
set -e
pkgs="cmake ninja-build g++ clang clang-tidy libgtest-dev libncurses-dev libarchive-dev zlib1g-dev lrzsz zip unzip python3 groff telnet socat tmux dpkg-dev file lintian dosbox nasm"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing </dev/null
fi
