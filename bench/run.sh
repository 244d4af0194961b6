#!/usr/bin/env bash
# Builds the tools and the benchmark programs in a Release build directory,
# writes the input shapes into a scratch directory, times d88cut and the three
# d88info reports against the floor program on each, and prints one Markdown
# table with a verdict on every bound. Exits non-zero when a bound was missed.
# The scratch directory, with its sparse files of several GiB, is removed at
# the end.
#
# Usage: bench/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build-release, 15)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-release}
rounds=${2:-15}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j2 --target d88cut d88info bench_floor make_shapes bench_driver >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/d88cut-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/inputs"
in=$scratch/inputs
"$build_dir/bench/make_shapes" "$in"
# Written back now, so that the writing of some 600 MB does not fall into
# the timed runs.
sync

# The sparse files must not have taken gigabytes of disk: the 4 GiB one
# holds two records, the chains one 16-byte header every 64 KiB.
allocated_kib() { du -k "$1" | cut -f1; }
if [ "$(allocated_kib "$in/sparse-4g.d88")" -gt 1024 ]; then
  echo "the 4 GiB sparse input took $(allocated_kib "$in/sparse-4g.d88") KiB of disk; this file system does not keep holes" >&2
  exit 1
fi
for chain in sparse-chain.d88 sparse-chain-x64.d88; do
  size_kib=$(( $(stat -c %s "$in/$chain") / 1024 ))
  if [ "$(allocated_kib "$in/$chain")" -gt $(( size_kib / 8 )) ]; then
    echo "the sparse input $chain took $(allocated_kib "$in/$chain") KiB of disk for $size_kib KiB; this file system does not keep holes" >&2
    exit 1
  fi
done

# RATIO is the most tool/floor may be on an ordinary input; - marks a crafted
# one, judged by the absolute bounds alone. ROUNDS - is the run's ROUNDS; the
# two sparse chains, whose runs each read their way across gigabytes of
# holes, have 2.
"$build_dir/bench/bench_driver" --bin "$build_dir" --floor "$build_dir/bench/bench_floor" \
  --scratch "$scratch/runs" --rounds "$rounds" --warmup 2 \
  --input "1 Disk A + Disk B" "$in/sample.d88" 1.15 - \
  --input "2 64 × Disk A" "$in/disk-a-x64.d88" 1.15 - \
  --input "3 long chain" "$in/long-chain.d88" - - \
  --input "4 long chain, 64 images" "$in/long-chain-x64.d88" - - \
  --input "5 short chain, 64 images" "$in/short-chain-x64.d88" - - \
  --input "6 sparse 4 GiB" "$in/sparse-4g.d88" - - \
  --input "7 scattered starts" "$in/scattered-chain.d88" - - \
  --input "8 scattered starts, distinct IDs" "$in/scattered-distinct.d88" - - \
  --input "9 two interleaved chains" "$in/interleaved-chains.d88" - - \
  --input "10 headers 16 bytes apart" "$in/headers-16-apart.d88" - - \
  --input "11 misaligned starts in zeros" "$in/misaligned-zeros-x64.d88" - - \
  --input "12 full tracks, 64 images" "$in/full-tracks-x64.d88" - - \
  --input "13 scattered starts, 64 images" "$in/scattered-chain-x64.d88" - - \
  --input "14 sparse chain" "$in/sparse-chain.d88" - 2 \
  --input "15 sparse chain, 64 images" "$in/sparse-chain-x64.d88" - 2 \
  --input "16 64 interleaved chains" "$in/interleaved-64-chains-x64.d88" - -
