#!/usr/bin/env bash
# Rewrites Tests/Codecs/Basis/uastc_psnr_floors.csv from the encoder as built in <build dir>.
# Usage: bash Tests/Codecs/Basis/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target BasisTests
ZYN_REGENERATE_UASTC_FLOORS=1 "$build/Tests/Codecs/Basis/BasisTests" --gtest_filter='UASTCEncoder.PSNRFloors'
echo "wrote Tests/Codecs/Basis/uastc_psnr_floors.csv"
