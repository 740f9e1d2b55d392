#!/usr/bin/env bash
# Configures build/ as ./run.sh builds it: the program and the demo bundle,
# no tests and no benchmarks. ./test.sh turns them on again in the same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
