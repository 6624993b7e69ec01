#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined-
# behaviour sanitizers and runs each for the given seconds (default 600) from
# its seed corpus. Findings land in build/fuzz/findings.
#   tools/fuzz.sh [SECONDS [TARGET...]]   targets: music format keyscript replay (default all)
#   FUZZ_JOBS=4 tools/fuzz.sh 600 replay  runs 4 jobs on 4 workers at once
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(music format keyscript replay)
jobs=${FUZZ_JOBS:-1}
dir="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVELIN_FUZZ=ON \
  -DKAVELIN_SANITIZE=ON -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
mkdir -p "$dir/findings"
for target in "${targets[@]}"; do
  work="$dir/corpus-$target"
  mkdir -p "$work"
  # A recording is longer than a key script or a music string.
  max_len=512
  [[ $target == replay ]] && max_len=16384
  parallel=()
  [[ $jobs -gt 1 ]] && parallel=(-jobs="$jobs" -workers="$jobs")
  echo "fuzz_$target: ${seconds}s"
  (cd "$dir" && "$dir/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 "${parallel[@]}" \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 \
    "$work" "$top/fuzz/corpus/$target" 2>&1) | grep -E '^(stat::number_of_executed_units|SUMMARY|==)' || true
  if ls "$dir/findings/$target-"* >/dev/null 2>&1; then
    echo "fuzz_$target found a fault: $(ls "$dir/findings/$target-"*)" >&2
    exit 1
  fi
done
