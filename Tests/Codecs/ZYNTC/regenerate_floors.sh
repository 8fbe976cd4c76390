#!/usr/bin/env bash
# Rewrites Tests/Codecs/ZYNTC/psnr_floors.csv from the encoders as built in <build dir>.
# Usage: bash Tests/Codecs/ZYNTC/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target ZYNTCQualityTests
ZYN_REGENERATE_ZYNTC_FLOORS=1 "$build/Tests/Codecs/ZYNTC/ZYNTCQualityTests" --gtest_filter='ZYNTCQuality.PSNRFloors'
echo "wrote Tests/Codecs/ZYNTC/psnr_floors.csv"
