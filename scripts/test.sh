#!/bin/bash
# Checks that includes point down the layers (scripts/check-includes.sh),
# then builds the door twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both. The
# progress of the build and of the tests goes to build-ci-<variant>/test.log;
# what it did comes last, per build, and the very last line is the total
# "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The layers first: an include that points up or sideways fails the run.
echo "== include order"
./scripts/check-includes.sh
jobs=${JOBS:-$(nproc)}  # JOBS: fewer on a shared machine
summary=()
total_passed=0
total_failed=0
status=0
for variant in release asan; do
  dir=build-ci-$variant
  log=$dir/test.log
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON)
  mkdir -p "$dir"
  echo "== $variant: building and testing (progress in $log)"
  if ! { cmake -S . -B "$dir" -G Ninja "${flags[@]}" && ninja -C "$dir" -j "$jobs"; } >"$log" 2>&1; then
    tail -n 40 "$log"
    summary+=("$variant: build failed, see $log")
    status=1
    continue
  fi
  set +e
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 </dev/null >>"$log" 2>&1
  code=$?
  set -e
  # ctest's closing lines: "N% tests passed, F tests failed out of T", the
  # failed tests, and the tests that did not run.
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  ran=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  [ -n "$ran" ] || { ran=0; failed=0; }
  passed=$((ran - failed))
  disabled=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Disabled\)' "$log" || true)
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)' "$log" || true)
  entry="$variant: $ran tests run, $passed passed, $failed failed"
  [ "$skipped" -gt 0 ] && entry+=", $skipped skipped"
  [ "$disabled" -gt 0 ] && entry+=", $disabled disabled"
  summary+=("$entry")
  if [ "$code" -ne 0 ] || [ -z "$line" ]; then
    # The failures with their output, as ctest printed them.
    grep -E -A200 '^The following tests FAILED' "$log" || tail -n 60 "$log"
    status=1
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done
echo
echo "== Summary"
for entry in "${summary[@]}"; do echo "  $entry"; done
echo "  Disabled, by design: ConcurrentPosting.Poster is not a test of its own but the"
echo "  poster process that ConcurrentPosting.EveryReplyLandsOnceWithItsOwnNumber starts"
echo "  four times at once; ctest lists it as not run."
echo "$total_passed passed, $total_failed failed"
exit $status
