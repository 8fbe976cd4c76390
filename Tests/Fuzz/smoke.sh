#!/usr/bin/env bash
# Runs every built fuzz target for a few seconds on its committed seed corpus.
# Usage: smoke.sh <dir with fuzz_* binaries> <seconds per target>
set -euo pipefail
bin_dir=$1
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$bin_dir"/fuzz_*)
if ((${#targets[@]} == 0)); then
  # A smoke run that runs nothing would pass while checking nothing.
  echo "no fuzz targets in $bin_dir: the fuzz build made none"; exit 1
fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  seeds="$here/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzz smoke: $name (${seconds}s)"
  "$t" -artifact_prefix="$work.artifact-" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>"$work.log" \
    || { tail -n 60 "$work.log"; echo "FUZZ FAILURE: $name"; exit 1; }
  rm -rf "$work" "$work.log"
done
