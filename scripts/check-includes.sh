#!/bin/bash
# Fails on any #include that points up or sideways in the layer order below,
# on any include of doorio/ from the folders listed in no_doorio, and on
# production code above doorio/ that reaches for the session or the screen.
# A folder may include its own files and those of every layer listed before
# its own; folders on one line are peers and may not include each other.
# tests/, bench/ and tools/ sit on top and may include any layer. The CMake
# DEPS lines of the folders name their libraries in this order.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
  "host"
  "records"
  "doorio"
  "services"
  "spitfire"
  "qwk"
  "reply"
  "transfer"
  "dialogs"
  "door"
  "areatag bridge"
  "tools tests bench"
)

declare -A rank
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

bad=0
while IFS= read -r file; do
  from=${file%%/*}
  [ -n "${rank[$from]+x}" ] || continue
  while IFS=: read -r line target; do
    to=${target%%/*}
    [ "$to" = "$target" ] && continue          # a file of the same folder
    [ -n "${rank[$to]+x}" ] || continue        # not one of ours
    if [ "$to" != "$from" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "$file:$line: includes $target, which is not below $from"
      bad=1
    fi
  done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/:#include "(.*)"/:\1/')
done < <(git ls-files '*.h' '*.cc')

# Folders whose code tells the caller what happens through interfaces of
# its own, implemented in door/: they include nothing of doorio/ (their
# tests neither, but for the screen fixtures they share).
no_doorio=(spitfire qwk reply)
for folder in "${no_doorio[@]}"; do
  while IFS= read -r file; do
    while IFS=: read -r line target; do
      echo "$file:$line: includes $target, but $folder/ may not include doorio/"
      bad=1
    done < <(grep -n -o -E '^#include "doorio/[^"]+"' "$file" | sed -E 's/:#include "(.*)"/:\1/')
  done < <(git ls-files "$folder/*.h" "$folder/*.cc" | grep -v -E '_test\.(h|cc)$|_test_[a-z_]+\.h$|_fuzz\.cc$')
done

# The line driver keeps the caller's session and the sysop's screen; the
# program above it is handed them. Outside host/ and doorio/ no production
# source reaches for them, and only start-up and the fatal exit (the top,
# which ends the program) take them from the line driver's one owner.
while IFS= read -r file; do
  case $file in host/* | doorio/*) continue ;; esac
  [[ $file =~ (_test|_fuzz)\.cc$|_test(_[a-z_]+)?\.h$|/test_fixtures\.cc$|^(tests|bench)/ ]] && continue
  while IFS=: read -r line _; do
    echo "$file:$line: reaches for the session or the screen; take them as arguments"
    bad=1
  done < <(grep -n -E '\bdoorio::session\b|\bhost::screen\b' "$file" || true)
  case $file in door/startup.cc | door/fatal_exit.cc) continue ;; esac
  while IFS=: read -r line _; do
    echo "$file:$line: takes the line driver's records; start-up hands them down"
    bad=1
  done < <(grep -n -E '\bdoor_records[[:space:]]*\(' "$file" || true)
done < <(git ls-files '*.h' '*.cc')

# Test support stays out of the program: no production source includes a
# testing header (host/testing/, doorio/testing.h, the fixtures and boards),
# and no production header declares a function `..._for_testing`.
testing_header='(^|/)testing/|(^|/|_)testing\.h$|(^|/|_)test_[a-z_]*\.h$'
test_side='(_test|_fuzz)\.cc$|/test_fixtures\.cc$|^(tests|bench)/'
while IFS= read -r file; do
  [[ $file =~ $testing_header || $file =~ $test_side ]] && continue
  while IFS=: read -r line target; do
    if [[ $target =~ $testing_header ]]; then
      echo "$file:$line: includes $target, a header for tests"
      bad=1
    fi
  done < <(grep -n -o -E '^#include "[^"]+"' "$file" | sed -E 's/:#include "(.*)"/:\1/')
  if [[ $file == *.h ]]; then
    while IFS=: read -r line _; do
      echo "$file:$line: declares a _for_testing function; tests' declarations go in a testing header"
      bad=1
    done < <(grep -n -E '^[^/]*[A-Za-z0-9]_for_testing[[:space:]]*\(' "$file" || true)
  fi
done < <(git ls-files '*.h' '*.cc')
exit $bad
