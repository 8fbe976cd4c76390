#!/usr/bin/env bash
# Rewrites the PSNR floor tables of codec families from the encoders as built
# in <build dir>, after an encoder change that moves them on purpose.
# Usage: bash Tests/Codecs/regenerate_floors.sh <family>... [--build <build dir>]
# Families: ASTC BC Basis ETC ZYNTC (or all). Default build dir: build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
families=()
while (($#)); do
    case "$1" in
    --build) build="$2"; shift 2 ;;
    all) families+=(ASTC BC Basis ETC ZYNTC); shift ;;
    *) families+=("$1"); shift ;;
    esac
done
((${#families[@]})) || { sed -n 4,5p "$0"; exit 2; }

# family: test target, then one "variable filter table" triple per floor table
run() {
    local target="$1"; shift
    cmake --build "$build" --target "$target"
    while (($#)); do
        env "$1=1" "$build/Tests/Codecs/$family/$target" --gtest_also_run_disabled_tests --gtest_filter="$2"
        echo "wrote Tests/Codecs/$family/$3"
        shift 3
    done
}
for family in "${families[@]}"; do
    case "$family" in
    ASTC) run ASTCTests ZYN_ASTC_REGENERATE_FLOORS 'ASTCQualityFloors.DISABLED_Regenerate' astc_psnr_floors.csv ;;
    BC) run BCTests ZYN_REGENERATE_BC_FLOORS 'BCQuality.PSNRFloors' psnr_floors.csv ;;
    Basis) run BasisTests ZYN_REGENERATE_BASIS_FLOORS 'ETC1SQuality.PSNRFloors' etc1s_psnr_floors.csv \
        ZYN_REGENERATE_UASTC_FLOORS 'UASTCEncoder.PSNRFloors' uastc_psnr_floors.csv ;;
    ETC) run ETCTests ZYN_REGENERATE_ETC_FLOORS 'ETCQuality.PSNRFloors' psnr_floors.csv ;;
    ZYNTC) run ZYNTCQualityTests ZYN_REGENERATE_ZYNTC_FLOORS 'ZYNTCQuality.PSNRFloors' psnr_floors.csv ;;
    *) echo "unknown family: $family" >&2; exit 2 ;;
    esac
done
