#!/usr/bin/env bash
# Fails when a project include runs up the floors (see README, Layout). Top to
# bottom, each folder may include only what its line names:
#   shell/      everything; nothing else of the program includes it
#   world/      world/, commands/, the kinds, engine/, parser/
#   commands/   commands/, the kinds, engine/, parser/
#   effects/    effects/, scene/, resources/, engine/
#   scene/      scene/, resources/, engine/
#   resources/  resources/, engine/
#   engine/     engine/ alone (the core knows no kind, no command, no host)
#   parser/     parser/ and engine/clock.h (and the generated script_parser.h)
# and a kind's header (effects/*.h, scene/object.h, scene/light.h) includes
# only engine/types.h of the project. Every .cpp and .h of these folders is
# read (with the grammar's .y and .l); quoted includes count, and includes in
# angle brackets of a program folder; system headers are free. A file outside
# these folders (tests, benchmarks, tools) is free.
# Usage: check_includes.sh [ROOT]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

fail=0

# What a folder's files may include: a list of folder prefixes and single files.
allowed() {
  case "$1" in
    shell) echo "shell/ world/ commands/ effects/ scene/ resources/ engine/ parser/ script_parser.h" ;;
    world) echo "world/ commands/ effects/ scene/ resources/ engine/ parser/ script_parser.h" ;;
    commands) echo "commands/ effects/ scene/ resources/ engine/ parser/ script_parser.h" ;;
    effects) echo "effects/ scene/ resources/ engine/" ;;
    scene) echo "scene/ resources/ engine/" ;;
    resources) echo "resources/ engine/" ;;
    engine) echo "engine/" ;;
    parser) echo "parser/ engine/clock.h script_parser.h" ;;
  esac
}

# Every project include of the files given, as "file include" lines: the
# quoted ones, and those in angle brackets that name a program folder (the
# source root is on the include path, so <scene/object.h> would reach it too).
includes() {
  [ $# -gt 0 ] || return 0
  grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<(shell|world|commands|effects|scene|resources|engine|parser)/)' "$@" |
    sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1 \2/'
}

# One pass over every include: a kind's header may include engine/types.h
# alone; any other file what its folder's line allows (a prefix ending in "/"
# or a single file).
files=()
for folder in shell world commands effects scene resources engine parser; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.y' -o -name '*.l' \) -print0)
done
checked=${#files[@]}
rules=$(for folder in shell world commands effects scene resources engine parser; do echo "$folder $(allowed "$folder")"; done)
report=$(includes "${files[@]+"${files[@]}"}" | awk -v rules="$rules" '
  BEGIN {
    n = split(rules, line, "\n")
    for (i = 1; i <= n; i++) { k = index(line[i], " "); ok[substr(line[i], 1, k - 1)] = substr(line[i], k + 1) }
  }
  {
    f = $1; inc = $2
    if (f ~ /^effects\/[^\/]*\.h$/ || f == "scene/object.h" || f == "scene/light.h") {
      if (inc != "engine/types.h") printf "include check: %s: includes \"%s\" (a kind'"'"'s header needs only engine/types.h)\n", f, inc
      next
    }
    folder = substr(f, 1, index(f, "/") - 1)
    m = split(ok[folder], a, " "); pass = 0
    for (i = 1; i <= m && !pass; i++)
      if (a[i] ~ /\/$/ ? substr(inc, 1, length(a[i])) == a[i] : inc == a[i]) pass = 1
    if (!pass) printf "include check: %s: includes \"%s\" (%s/ may include only: %s)\n", f, inc, folder, ok[folder]
  }')
[ -n "$report" ] && { echo "$report"; fail=1; }

if [ $checked -eq 0 ]; then
  echo "include check: no program files under $(pwd)"
  exit 2
fi
[ $fail -eq 0 ] && echo "include check: passed ($checked files)"
exit $fail
