#!/usr/bin/env bash
# Rewrites Tests/BC/psnr_floors.csv from the encoder as built in <build dir>.
# Usage: bash Tests/BC/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target BCTests
ZYN_REGENERATE_BC_FLOORS=1 "$build/Tests/BC/BCTests" --gtest_filter='BCQuality.PSNRFloors'
echo "wrote Tests/BC/psnr_floors.csv"
