#!/usr/bin/env bash
# Rewrites Tests/Codecs/ETC/psnr_floors.csv from the encoder as built in <build dir>.
# Usage: bash Tests/Codecs/ETC/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target ETCTests
ZYN_REGENERATE_ETC_FLOORS=1 "$build/Tests/Codecs/ETC/ETCTests" --gtest_filter='ETCQuality.PSNRFloors'
echo "wrote Tests/Codecs/ETC/psnr_floors.csv"
