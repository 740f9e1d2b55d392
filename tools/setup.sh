#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
set -euo pipefail
pkgs=(build-essential cmake pkg-config ninja-build
      libgl-dev libgl1-mesa-dri libglu1-mesa-dev libepoxy-dev libglfw3-dev libegl-dev
      libfreeimage-dev flex bison libfreetype-dev fonts-dejavu-core
      linux-libc-dev         # <linux/videodev2.h> for the V4L2 capture backend
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils libx11-dev
      clang libclang-rt-14-dev ccache
      libtinyobjloader-dev   # bench/readers.cpp compares the OBJ reader with it
      lua5.4 luajit          # bench/evaluator.cpp runs the same loop in Lua and LuaJIT
      lib3ds-dev             # bench/readers.cpp compares the 3DS reader with it
      linux-perf             # profiles of the loads and the evaluator
      gdb)                   # the tests' hang guard prints a hung run's threads' stacks
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
