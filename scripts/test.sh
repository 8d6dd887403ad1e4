#!/bin/bash
# Checks that includes point down the layers (scripts/check-includes.sh),
# then builds the door twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both; then
# builds it with ThreadSanitizer and runs the tests where threads meet: the
# line driver's (its service thread) and the end-to-end ones (the door as a
# caller meets it); last, clang-tidy over the sources (scripts/tidy.sh,
# output in build-ci-release/tidy.log), and the Debian package installed,
# checked and removed (scripts/package-test.sh). The progress of the build and of the
# tests goes to build-ci-<variant>/test.log; what it did comes last, per
# build, and the very last line is the total "N passed, N failed" (findings
# of clang-tidy count as one failure).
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

# ThreadSanitizer needs a memory layout that some kernels' address
# randomisation breaks; there it runs without randomisation (setarch -R),
# and where even that fails (or no ThreadSanitizer runtime is installed)
# the variant is skipped.
tsan_run=()
tsan_usable() {
  local probe
  probe=$(mktemp -d)
  printf '#include <thread>\nint main() { std::thread([] {}).join(); }\n' >"$probe/p.cc"
  local ok=1
  if c++ -fsanitize=thread "$probe/p.cc" -o "$probe/p" >/dev/null 2>&1; then
    if "$probe/p" >/dev/null 2>&1; then
      ok=0
    elif setarch "$(uname -m)" -R "$probe/p" >/dev/null 2>&1; then
      tsan_run=(setarch "$(uname -m)" -R)
      ok=0
    fi
  fi
  rm -rf "$probe"
  return $ok
}

for variant in release asan tsan; do
  dir=build-ci-$variant
  log=$dir/test.log
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  targets=()
  select=()
  run=()
  [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON)
  if [ "$variant" = tsan ]; then
    if ! tsan_usable; then
      echo "== tsan: skipped, a ThreadSanitizer program cannot be built or run here"
      summary+=("tsan: skipped, a ThreadSanitizer program cannot be built or run here")
      continue
    fi
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TSAN=ON)
    targets=(doorio_tests e2e_tests)
    select=(-L '^(doorio_tests|e2e_tests)$')
    run=("${tsan_run[@]}")
  fi
  mkdir -p "$dir"
  echo "== $variant: building and testing (progress in $log)"
  if ! { cmake -S . -B "$dir" -G Ninja "${flags[@]}" && "${run[@]}" ninja -C "$dir" -j "$jobs" "${targets[@]}"; } \
      >"$log" 2>&1; then
    tail -n 40 "$log"
    summary+=("$variant: build failed, see $log")
    status=1
    continue
  fi
  # Each ThreadSanitizer report, of a test or of a program it ran, goes to
  # a file of its own: a race in the door fails the run even where the
  # test does not look at the door's exit status.
  reports=$PWD/$dir/tsan-report
  rm -f "$reports".*
  set +e
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports" \
    "${run[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 "${select[@]}" </dev/null \
    >>"$log" 2>&1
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
  races=$(find "$dir" -maxdepth 1 -name 'tsan-report.*' | wc -l)
  # A race report that no test's own status caught still counts as a failure.
  if [ "$races" -gt 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
    failed=1
    passed=$((passed - 1))
  fi
  entry="$variant: $ran tests run, $passed passed, $failed failed"
  [ "$variant" = tsan ] && entry+=" (line driver and end-to-end tests)"
  [ "$skipped" -gt 0 ] && entry+=", $skipped skipped"
  [ "$disabled" -gt 0 ] && entry+=", $disabled disabled"
  [ "$races" -gt 0 ] && entry+=", $races ThreadSanitizer reports in $dir/tsan-report.*"
  summary+=("$entry")
  if [ "$code" -ne 0 ] || [ -z "$line" ]; then
    # The failures with their output, as ctest printed them.
    grep -E -A200 '^The following tests FAILED' "$log" || tail -n 60 "$log"
    status=1
  fi
  if [ "$races" -gt 0 ]; then
    head -n 60 "$dir"/tsan-report.*
    status=1
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done
tidy_log=build-ci-release/tidy.log
echo "== tidy: clang-tidy over the sources (output in $tidy_log)"
if JOBS=$jobs ./scripts/tidy.sh build-ci-release >"$tidy_log" 2>&1; then
  summary+=("tidy: $(tail -n 1 "$tidy_log" | sed 's/^tidy: //')")
else
  tail -n 60 "$tidy_log"
  summary+=("tidy: $(tail -n 1 "$tidy_log" | sed 's/^tidy: //'), see $tidy_log")
  total_failed=$((total_failed + 1))
  status=1
fi
# The Debian package installed as a sysop would, checked and removed again
# (it skips, with the reason, where it cannot install: not root, no dpkg).
package_log=build-ci-release/package.log
echo "== package: install the .deb, check the installed door, remove it (output in $package_log)"
if ./scripts/package-test.sh build-ci-release >"$package_log" 2>&1; then
  if grep -q '^package-test: skipped' "$package_log"; then
    summary+=("package: $(grep '^package-test: skipped' "$package_log" | head -n 1 | sed 's/^package-test: //')")
  else
    summary+=("package: installed, checked and removed")
    total_passed=$((total_passed + 1))
  fi
else
  tail -n 40 "$package_log"
  summary+=("package: failed, see $package_log")
  total_failed=$((total_failed + 1))
  status=1
fi
echo
echo "== Summary"
for entry in "${summary[@]}"; do echo "  $entry"; done
echo "  Disabled, by design: ConcurrentPosting.Poster is not a test of its own but the"
echo "  poster process that ConcurrentPosting.EveryReplyLandsOnceWithItsOwnNumber starts"
echo "  four times at once; ctest lists it as not run."
echo "$total_passed passed, $total_failed failed"
exit $status
