#!/usr/bin/env bash
# Bakes a model of the demo bundle with the radiosity baker, headless:
#
#   tools/bake/bake.sh MORVANE RESOURCES MODEL SCRIPT
#
# runs SCRIPT in a bundle of its own holding RESOURCES/MODEL.obj and the
# baker's lambert.png, then puts the re-saved MODEL.gfx and its lightmaps
# (MODEL_<mesh><group>_lite.tga) into RESOURCES, where load("MODEL") finds
# the .gfx before the .obj.
set -euo pipefail
morvane=$1 resources=$2 model=$3 script=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
res="$work/Bake.app/Contents/Resources"
mkdir -p "$res"
cp "$resources/$model.obj" "$resources/lambert.png" "$res/"
cp "$script" "$res/script.txt"
# A sanitizer build's leak report is for the tests, not for the build.
out=$(ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$morvane" --headless --size 64x48 --until-done --frames 100000000 "$work/Bake.app")
if [ -n "$out" ] || [ ! -f "$res/$model.gfx" ]; then
  echo "bake.sh: baking $model failed: $out" >&2
  exit 1
fi
rm -f "$resources/$model"_*_lite.tga
cp "$res/$model.gfx" "$res/$model"_*_lite.tga "$resources/"
