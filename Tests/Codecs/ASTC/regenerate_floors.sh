#!/usr/bin/env bash
# Rewrites Tests/Codecs/ASTC/astc_psnr_floors.csv from the current codec.
# Usage: bash Tests/Codecs/ASTC/regenerate_floors.sh [build folder, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target ASTCTests -j3
ZYN_ASTC_REGENERATE_FLOORS=1 "$build/Tests/Codecs/ASTC/ASTCTests" --gtest_also_run_disabled_tests --gtest_filter='ASTCQualityFloors.DISABLED_Regenerate'
