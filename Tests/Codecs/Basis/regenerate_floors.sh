#!/usr/bin/env bash
# Rewrites Tests/Codecs/Basis/etc1s_psnr_floors.csv and uastc_psnr_floors.csv from the encoders as built in
# <build dir>.
# Usage: bash Tests/Codecs/Basis/regenerate_floors.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target BasisTests
ZYN_REGENERATE_BASIS_FLOORS=1 "$build/Tests/Codecs/Basis/BasisTests" --gtest_filter='ETC1SQuality.PSNRFloors'
echo "wrote Tests/Codecs/Basis/etc1s_psnr_floors.csv"
ZYN_REGENERATE_UASTC_FLOORS=1 "$build/Tests/Codecs/Basis/BasisTests" --gtest_filter='UASTCEncoder.PSNRFloors'
echo "wrote Tests/Codecs/Basis/uastc_psnr_floors.csv"
