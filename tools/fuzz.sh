#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined-
# behaviour sanitizers and runs each for the given seconds (default 600) from
# its seed corpus. Findings land in build/fuzz/findings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
dir="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVELIN_FUZZ=ON \
  -DKAVELIN_SANITIZE=ON -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_music fuzz_format fuzz_keyscript >/dev/null
mkdir -p "$dir/findings"
for target in music format keyscript; do
  work="$dir/corpus-$target"
  mkdir -p "$work"
  echo "fuzz_$target: ${seconds}s"
  "$dir/fuzz_$target" -max_total_time="$seconds" -max_len=512 -timeout=10 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 \
    "$work" "$top/fuzz/corpus/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|SUMMARY|==)' || true
  if ls "$dir/findings/$target-"* >/dev/null 2>&1; then
    echo "fuzz_$target found a fault: $(ls "$dir/findings/$target-"*)" >&2
    exit 1
  fi
done
