#!/usr/bin/env bash
# Rewrites Tests/Codecs/BC/psnr_floors.csv from the encoder as built in <build dir>.
# Usage: bash Tests/Codecs/BC/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target BCTests
"$build/Tests/Codecs/BC/BCTests" --gtest_also_run_disabled_tests --gtest_filter='BCQuality.DISABLED_RegenerateFloors'
echo "wrote Tests/Codecs/BC/psnr_floors.csv"
