#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: the unit and rendering
# tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the script task and ring under ThreadSanitizer, and each fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
jobs=$(nproc)
fuzz_seconds=${MORVANE_FUZZ_SECONDS:-60}

step() { printf '\n== %s\n' "$*"; }

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
step "tests"
(cd build && ctest -j "$jobs" --output-on-failure)

step "address and undefined sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_BENCH=OFF \
      -DMORVANE_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" ctest -j "$jobs" --output-on-failure)

step "thread sanitizer: script task and command ring"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_BENCH=OFF \
      -DMORVANE_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" -L '^ring$' --output-on-failure --no-tests=ignore)

step "fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMORVANE_FUZZ=ON -DMORVANE_BENCH=OFF -DMORVANE_TESTS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target all
shopt -s nullglob
for fz in build-fuzz/tests/fuzz_*; do
  name=$(basename "$fz"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  echo "-- $name"
  "$fz" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
echo "all test stages passed"
