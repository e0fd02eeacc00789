#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang's libFuzzer and runs each for a fixed number of inputs,
# starting from its corpus in fuzz/corpus/<target>/. New inputs go to the build directory, never
# into the corpus. Without clang++ it says so and is skipped (exit 77).
# Usage: fuzz/run.sh SOURCE_DIR BUILD_DIR [RUNS]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$2/fuzz-run
runs=${3:-20000}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzzing skipped: clang++ is not installed (Debian packages clang and libclang-rt-14-dev)"
  exit 77
fi
mkdir -p "$build_dir"

# The INI text, the DOS services and the profile functions need neither Qt nor the window services.
sources=("$source_dir"/platform/ini/*.cpp "$source_dir"/platform/dos/*.cpp "$source_dir"/platform/dos/posix/*.cpp "$source_dir"/platform/profile/*.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$source_dir")

status=0
for target in ini_text_fuzz path_resolver_fuzz; do
  binary=$build_dir/$target
  newest=$(ls -t "${sources[@]}" "$source_dir"/platform/*.h "$source_dir"/platform/ini/*.h "$source_dir"/platform/dos/*.h "$source_dir"/platform/dos/posix/*.h "$source_dir"/platform/profile/*.h "$source_dir/fuzz/$target.cpp" | head -1)
  if [ ! -x "$binary" ] || [ "$newest" -nt "$binary" ]; then
    echo "building $target"
    clang++ "${flags[@]}" "$source_dir/fuzz/$target.cpp" "${sources[@]}" -o "$binary"
  fi
  found=$build_dir/$target-found
  rm -rf "$found"
  mkdir -p "$found"
  echo "running $target for $runs inputs"
  if ! (cd "$build_dir" && "$binary" -runs="$runs" -seed=1 -max_len=4096 -timeout=10 \
        "$found" "$source_dir/fuzz/corpus/$target" > "$build_dir/$target.log" 2>&1); then
    echo "$target failed; the input that failed is in $build_dir (crash-*, timeout-*), the log follows"
    tail -40 "$build_dir/$target.log"
    status=1
  else
    tail -1 "$build_dir/$target.log"
  fi
done
exit $status
