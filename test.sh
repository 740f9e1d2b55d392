#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: the unit and rendering
# tests; the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# in a clang build that also makes the fuzz targets, which then run for a
# bounded total time; and the script task and ring under ThreadSanitizer.
#
# MORVANE_FUZZ_SECONDS is the fuzzing time of all targets together (default
# 240), shared out evenly with at least 10 s per target. The compiler cache is
# used when ccache is installed.
#
# A stage whose tests fail does not stop the later ones: each stage's result
# is said at the end, and the script then fails. A build that fails stops it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
jobs=$(nproc)
fuzz_total=${MORVANE_FUZZ_SECONDS:-240}

step() { printf '\n== %s\n' "$*"; }
failed=()
# Runs a stage's tests; a failure is kept for the end.
stage() {
  local name=$1; shift
  "$@" || failed+=("$name")
}

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Every option is said, whatever build/ holds from before (./run.sh leaves the
# tests and benchmarks off there), and every ctest run fails when it finds no test.
step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=ON -DMORVANE_BENCH=ON \
      -DMORVANE_FUZZ=OFF -DMORVANE_SANITIZE= "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
step "tests"
stage "tests" ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error

# One clang build: sanitizers on every target, libFuzzer coverage on the code,
# assertions kept (Debug) at -O1 so that tests and fuzzing run at a fair speed.
step "address and undefined sanitizers (clang; tests and fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
      -DMORVANE_BENCH=OFF -DMORVANE_TESTS=ON -DMORVANE_FUZZ=ON \
      -DMORVANE_SANITIZE=address,undefined "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
# intercept_tls_get_addr=0: this runtime guesses the bounds of a dynamic TLS
# block from the 16 bytes before it, which under glibc's malloc'd blocks are an
# allocator header one time in 256, and the leak checker then scans a wild range
# and crashes at exit (the driver's TLS). Untracked, the blocks are scanned as
# the heap chunks they are. A test that fails only here is run once more: the
# instrumented build is several times slower and timing tests can miss their
# window on two loaded cores.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
# The tour's minutes in a window (label window_tour) run in the plain stage only.
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" stage "sanitizers" \
  ctest --test-dir build-asan -j "$jobs" -LE '^window_tour$' --output-on-failure --no-tests=error --repeat until-pass:2

shopt -s nullglob
fuzzers=(build-asan/tests/fuzz_*)
if [ ${#fuzzers[@]} -gt 0 ]; then
  each=$(( fuzz_total / ${#fuzzers[@]} ))
  [ "$each" -lt 10 ] && each=10
  step "fuzz targets (${#fuzzers[@]} x ${each}s)"
  for fz in "${fuzzers[@]}"; do
    name=$(basename "$fz"); name=${name#fuzz_}
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    echo "-- $name"
    # -timeout (one input's wall-clock time) is a hang guard only, loose
    # enough for an instrumented run on a loaded machine.
    fuzz() { "$fz" -max_total_time="$each" -rss_limit_mb=2048 -timeout=120 -print_final_stats=0 "$corpus" 2>&1 | tail -n 3; }
    stage "fuzz $name" fuzz
    rm -rf "$corpus"
  done
fi

# Only the programs that carry the ring label are built here.
step "thread sanitizer: script task and command ring"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF \
      -DMORVANE_FUZZ=OFF -DMORVANE_SANITIZE=thread "${launcher[@]}" >/dev/null
cmake --build build-tsan -j "$jobs" --target test_ring
TSAN_OPTIONS=halt_on_error=1 stage "thread sanitizer" \
  ctest --test-dir build-tsan -j "$jobs" -L '^ring$' --output-on-failure --no-tests=error
if [ ${#failed[@]} -gt 0 ]; then
  printf '\nfailed stages: %s\n' "${failed[*]}"
  exit 1
fi
echo "all test stages passed"
