#!/usr/bin/env bash
# Sets everything up, then runs every test: the normal build, the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer (all but those labelled
# "slow", whose work is size rather than code paths), a short smoke run of
# every libFuzzer target (built in the same clang tree as the sanitizer
# tests), and the tests labelled "tsan" (every threaded path on a small input)
# under ThreadSanitizer. At the end it prints each stage's wall time and the
# slowest tests of each ctest stage.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
LOGS=$(mktemp -d)
STAGES=()
# The ctest stages' logs, in the order the summary prints them.
CTEST_LOGS=("$LOGS/normal.ctest.log" "$LOGS/asan.ctest.log" "$LOGS/tsan.ctest.log")

summary() {
  # Runs on exit, whatever the status: it must neither fail itself (head
  # closing a pipe early is no failure) nor change the script's status.
  local status=$? log
  set +e +o pipefail
  echo
  echo "== stage times"
  printf '%s\n' "${STAGES[@]}"
  for log in "${CTEST_LOGS[@]}"; do
    [ -f "$log" ] || continue
    echo "== ten slowest tests of $(basename "$log" .ctest.log)"
    sed -nE 's/^.*Test +#[0-9]+: (.*[^ ]) +\.+ *(\*\*\*)?[A-Za-z ]*[A-Za-z] +([0-9.]+) sec$/\3 s  \1/p' "$log" |
      sort -rn | head -n 10
  done
  rm -rf "$LOGS"
  exit $status
}
trap summary EXIT

# stage <name> <command...>: runs one stage and records its wall time.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name"
  # In the background so that errexit still holds inside the stage (bash
  # ignores it in a command whose status is tested).
  "$@" &
  wait $! || status=$?
  STAGES+=("$(printf '%5d s  %s%s' $((SECONDS - start)) "$name" "$([ $status -eq 0 ] || echo '  (FAILED)')")")
  return $status
}

# run_ctest <build dir> <log name> <ctest selection...>: checks the selection,
# then runs it; the output goes to the console and to a log the summary reads
# the test times from.
run_ctest() {
  local dir=$1 log=$2
  shift 2
  check_selection "$dir" "$@"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" "$@" 2>&1 |
    tee "$LOGS/$log.ctest.log"
}

# count <build dir> <ctest selection...>: how many tests the selection holds.
count() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p'
}

# A stage must not pass by running nothing, and a label, timeout or failure
# pattern lost on the way through CMake fails silently: check that the
# selection holds tests, that each of them has a timeout (at most 900 s) and
# fails when its program runs no test (a stale name), and that the slow and
# tsan labels took effect in the tree.
check_selection() {
  local dir=$1 total slow tsan timeouts patterns json
  shift
  total=$(count "$dir" "$@")
  slow=$(count "$dir" -L '^slow$')
  tsan=$(count "$dir" -L '^tsan$')
  json=$(ctest --test-dir "$dir" --show-only=json-v1 "$@" | tr -d ' \n')
  timeouts=$(grep -oE '"name":"TIMEOUT","value":[0-9.]+' <<<"$json" | awk -F: '$3 <= 900' | wc -l)
  patterns=$(grep -oE '"name":"FAIL_REGULAR_EXPRESSION","value":\["Running0testsfrom"' <<<"$json" | wc -l)
  echo "$dir: $total tests selected ($*), $timeouts with a timeout of at most 900 s," \
    "$patterns failing on no test run; $slow labelled slow, $tsan labelled tsan in the tree"
  if [ "${total:-0}" -eq 0 ]; then
    echo "the selection ($*) holds no test in $dir"
    return 1
  fi
  if [ "${slow:-0}" -eq 0 ] || [ "${tsan:-0}" -eq 0 ] || [ "$timeouts" -ne "$total" ] ||
     [ "$patterns" -ne "$total" ]; then
    echo "test properties did not take effect in $dir"
    return 1
  fi
}

stage "setup and build (build/)" bash scripts/setup.sh

stage "tests (build/)" run_ctest build normal

# The checking builds keep line tables only: sanitizer reports still name file
# and line, and the builds take a third less time.
DEBUG_LINES=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# One clang tree for the tests under ASan + UBSan and for the fuzz targets:
# the fuzz targets need clang, and they instrument the library with the same
# sanitizers, so one build of the library serves both. Its test programs run
# their cases in batches of ten per process: a sanitized process spends
# about a fifth of a second starting and checking for leaks at exit, more
# than the average case takes, and the normal tree already runs every case
# in a process of its own. Ten keeps the heaviest batch, on a loaded
# machine, a tenth of its 900 s deadline. Cases labelled slow or tsan still
# run alone.
asan_build() {
  cmake -S . -B build-asan -G Ninja "${DEBUG_LINES[@]}" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZYNTEXLIB_SANITIZE=address -DZYNTEXLIB_FUZZERS=ON \
    -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_TEST_BATCH=10 >/dev/null
  cmake --build build-asan
}
stage "ASan + UBSan and fuzz build, clang (build-asan/)" asan_build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/Tests/lsan.supp \
  stage "tests under ASan + UBSan, without slow (build-asan/)" run_ctest build-asan asan -LE '^slow$'

stage "fuzz smoke (build-asan/)" bash Tests/Fuzz/smoke.sh build-asan/Tests/Fuzz "${FUZZ_SECONDS:-10}"

# Only the programs that hold a test labelled tsan are built, and only those
# tests run.
tsan() {
  cmake -S . -B build-tsan -G Ninja "${DEBUG_LINES[@]}" -DZYNTEXLIB_SANITIZE=thread \
    -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_PROGRAMS=OFF >/dev/null
  cmake --build build-tsan --target zyn_tsan_programs
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan tsan -L '^tsan$'
}
stage "threaded paths under TSan, label tsan (build-tsan/)" tsan
