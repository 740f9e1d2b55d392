#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the demo in a window.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/configure_run.sh
cmake --build build
exec build/morvane "$@"
