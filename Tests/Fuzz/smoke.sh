#!/usr/bin/env bash
# Runs every built fuzz target for a few seconds on its committed seed corpus,
# as many side by side as there are processors.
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

# run_one <target>: a copy of its seeds as the working corpus; on a failure the
# end of libFuzzer's log and the reason.
run_one() {
  local t=$1 name work
  name=$(basename "$t")
  work=$(mktemp -d)
  [ -d "$here/corpus/${name#fuzz_}" ] && cp -r "$here/corpus/${name#fuzz_}"/. "$work"/
  if ! "$t" -artifact_prefix="$work.artifact-" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=0 "$work" 2>"$work.log"; then
    tail -n 60 "$work.log"
    echo "FUZZ FAILURE: $name"
    return 1
  fi
  echo "fuzz smoke: $name (${seconds}s) passed"
  rm -rf "$work" "$work.log"
}

parallel=$(nproc)
failed=0
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  while (($(jobs -rp | wc -l) >= parallel)); do
    wait -n || failed=1
  done
  run_one "$t" &
done
while (($(jobs -rp | wc -l) > 0)); do
  wait -n || failed=1
done
exit $failed
