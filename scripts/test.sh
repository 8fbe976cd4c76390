#!/usr/bin/env bash
# Sets everything up, then runs every test: the normal build, the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, the worker pool under
# ThreadSanitizer, and a short smoke run of every libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

bash scripts/setup.sh

echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$JOBS"

echo "== tests under ASan + UBSan (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYNTEXLIB_SANITIZE=address \
  -DZYNTEXLIB_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/Tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" -LE slow

echo "== worker pool, the Basis job pool and the ZYNTC compressor core's threads under TSan (build-tsan/)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYNTEXLIB_SANITIZE=thread \
  -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_PROGRAMS=OFF >/dev/null
cmake --build build-tsan --target WorkerPoolTests BasisTests ZYNTCTests
TSAN_OPTIONS=halt_on_error=1 build-tsan/Tests/Core/WorkerPoolTests
# The Basis encoder runs on a job pool of its own.
TSAN_OPTIONS=halt_on_error=1 build-tsan/Tests/Codecs/Basis/BasisTests \
  --gtest_filter='BasisJobPool.*:BasisEncode.*:ETC1SQuality.QualityOrder'
# The ZYNTC compressor core starts threads of its own.
TSAN_OPTIONS=halt_on_error=1 build-tsan/Tests/Codecs/ZYNTC/ZYNTCTests \
  --gtest_filter='ZYNTCCore.ThreadedPasses'

echo "== fuzz smoke (build-fuzz/)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZYNTEXLIB_FUZZERS=ON -DZYNTEXLIB_TESTS=OFF \
  -DZYNTEXLIB_BENCHMARKS=OFF -DZYNTEXLIB_PROGRAMS=OFF >/dev/null
cmake --build build-fuzz
bash Tests/Fuzz/smoke.sh build-fuzz/Tests/Fuzz "${FUZZ_SECONDS:-10}"
