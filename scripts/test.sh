#!/usr/bin/env bash
# Sets everything up, then runs every test: the normal build, the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer (all but those labelled
# "slow", whose work is size rather than code paths), the threaded parts under
# ThreadSanitizer, and a short smoke run of every libFuzzer target. At the end
# it prints each stage's wall time and the slowest tests of each ctest stage.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
LOGS=$(mktemp -d)
STAGES=()
# The ctest stages' logs, in the order the summary prints them.
CTEST_LOGS=("$LOGS/normal.ctest.log" "$LOGS/asan.ctest.log")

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

# run_ctest <build dir> <log name> <ctest args...>: the output goes to the
# console and to a log the summary reads the test times from.
run_ctest() {
  local dir=$1 log=$2
  shift 2
  check_labels "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$LOGS/$log.ctest.log"
}

# A label or timeout lost on the way through CMake fails silently, so check
# that they took effect: some tests are labelled slow, and every test has a
# timeout (at most 900 s).
check_labels() {
  local dir=$1 total slow timeouts
  total=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
  slow=$(ctest --test-dir "$dir" -N -L '^slow$' | sed -n 's/^Total Tests: //p')
  timeouts=$(ctest --test-dir "$dir" --show-only=json-v1 |
    tr -d ' \n' | grep -oE '"name":"TIMEOUT","value":[0-9.]+' | awk -F: '$3 <= 900' | wc -l)
  echo "$dir: $total tests, $slow labelled slow, $timeouts with a timeout of at most 900 s"
  if [ "$slow" -eq 0 ] || [ "$timeouts" -ne "$total" ]; then
    echo "test properties did not take effect in $dir"
    return 1
  fi
}

stage "setup and build (build/)" bash scripts/setup.sh

stage "tests (build/)" run_ctest build normal

# The checking builds keep line tables only: sanitizer reports still name file
# and line, and the builds take a third less time.
DEBUG_LINES=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

asan_build() {
  cmake -S . -B build-asan -G Ninja "${DEBUG_LINES[@]}" -DZYNTEXLIB_SANITIZE=address \
    -DZYNTEXLIB_BENCHMARKS=OFF >/dev/null
  cmake --build build-asan
}
stage "ASan + UBSan build (build-asan/)" asan_build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/Tests/lsan.supp \
  stage "tests under ASan + UBSan, without slow (build-asan/)" run_ctest build-asan asan -LE '^slow$'

tsan() {
  cmake -S . -B build-tsan -G Ninja "${DEBUG_LINES[@]}" -DZYNTEXLIB_SANITIZE=thread \
    -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_PROGRAMS=OFF >/dev/null
  cmake --build build-tsan --target WorkerPoolTests BasisTests ZYNTCTests
  export TSAN_OPTIONS=halt_on_error=1
  build-tsan/Tests/Core/WorkerPoolTests
  # The Basis encoder runs on a job pool of its own.
  build-tsan/Tests/Codecs/Basis/BasisTests \
    --gtest_filter='BasisJobPool.*:BasisEncode.*:ETC1SQuality.QualityOrder'
  # The ZYNTC compressor core starts threads of its own.
  build-tsan/Tests/Codecs/ZYNTC/ZYNTCTests --gtest_filter='ZYNTCCore.ThreadedPasses'
}
stage "worker pool, Basis job pool, ZYNTC core threads under TSan (build-tsan/)" tsan

fuzz() {
  cmake -S . -B build-fuzz -G Ninja "${DEBUG_LINES[@]}" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZYNTEXLIB_FUZZERS=ON -DZYNTEXLIB_TESTS=OFF \
    -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_PROGRAMS=OFF >/dev/null
  cmake --build build-fuzz
  bash Tests/Fuzz/smoke.sh build-fuzz/Tests/Fuzz "${FUZZ_SECONDS:-10}"
}
stage "fuzz smoke (build-fuzz/)" fuzz
