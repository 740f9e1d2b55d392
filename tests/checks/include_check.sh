#!/usr/bin/env bash
# The include check on a copy of the program's folders: it passes on them as
# they are, and fails, naming the file and the include, for every include
# planted below: one of a kind, of commands/, of world/ or of shell/ into
# each file of engine/ in turn, and one that runs up the floors into each
# other folder. Usage: include_check.sh SOURCE_DIR
set -uo pipefail
src=${1:?usage: include_check.sh SOURCE_DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for d in shell world commands effects scene resources engine parser; do cp -r "$src/$d" "$tmp/"; done
mkdir "$tmp/tools" && cp "$src/tools/check_includes.sh" "$tmp/tools/"
check() { "$tmp/tools/check_includes.sh" "$tmp"; }

if ! out=$(check 2>&1); then
  echo "the unchanged folders fail the check:"
  echo "$out"
  exit 1
fi

failures=0
# plant FILE INCLUDE [LINE]: LINE (default: a quoted include of INCLUDE) added
# at the end of FILE must make the check fail with FILE's report of INCLUDE.
plant() {
  local file=$1 inc=$2 line=${3:-"#include \"$2\""}
  cp "$tmp/$file" "$tmp/$file.orig"
  printf '%s\n' "$line" >>"$tmp/$file"
  if out=$(check 2>&1); then
    echo "not caught: $file with $line"
    failures=$((failures + 1))
  elif ! grep -qF "include check: $file: includes \"$inc\"" <<<"$out"; then
    echo "$file with $line: another report:"
    echo "$out"
    failures=$((failures + 1))
  fi
  mv "$tmp/$file.orig" "$tmp/$file"
}

ups=(scene/object.h effects/water.h resources/textures.h commands/dispatcher.h world/lifecycle.h shell/view.h)
n=0
while IFS= read -r f; do
  plant "$f" "${ups[n % ${#ups[@]}]}"
  n=$((n + 1))
done < <(cd "$tmp" && find engine -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ $n -eq 0 ]; then
  echo "no engine/ file to plant into"
  exit 1
fi
# Other spellings of an include.
plant engine/engine.h scene/object.h '#  include <scene/object.h>'
plant engine/types.h effects/flare.h '  #include   "effects/flare.h"  // a comment'

plant commands/dispatcher.cpp world/lifecycle.h
plant commands/script_runner.h shell/host.h
plant scene/draw.cpp commands/dispatcher.h
plant scene/picking.cpp effects/flare.h
plant scene/gfx.cpp world/lifecycle.h
plant effects/water.cpp world/lifecycle.h
plant effects/flare.cpp shell/view.h
plant effects/bloom.cpp commands/script_runner.h
plant resources/textures.cpp scene/object.h
plant resources/font.cpp commands/script_runner.h
plant parser/evaluator.cpp engine/engine.h
plant world/frame.cpp shell/view.h
plant scene/object.h scene/light.h
plant effects/water.h engine/engine.h

if [ $failures -ne 0 ]; then
  echo "$failures planted includes not caught"
  exit 1
fi
echo "include check: every planted include caught ($n engine/ files)"
