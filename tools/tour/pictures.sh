#!/usr/bin/env bash
# Takes the README's pictures of the tour: each scene of the demo bundle run
# alone (show = N), headless at 320x240 until its script is done.
#
#   tools/tour/pictures.sh [BUILD_DIR]    (default: build)
#
# writes tools/tour/<N>-<name>.png. tests/demo/tour_test.cpp checks that
# the engine still draws them. The frame rate in their statistics text depends
# on the machine's speed; the water and the sparks move with the clock.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
names=(reflections water sparks flight neon trails court)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in "${!names[@]}"; do
  n=$((i + 1))
  rm -rf "$work/Demo.app"
  cp -r "$build/Demo.app" "$work/"
  sed -i "s/^show = 0;/show = $n;/" "$work/Demo.app/Contents/Resources/script.txt"
  "$build/morvane" --headless --size 320x240 --frames 100000000 --until-done \
      --grab "tools/tour/$n-${names[$i]}.png" "$work/Demo.app"
  echo "tools/tour/$n-${names[$i]}.png"
done
