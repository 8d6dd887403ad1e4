#!/bin/sh
# Renders a manual page with every groff warning on; any warning fails.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed" >&2; exit 77; }
warnings=$(groff -ww -man -z "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
