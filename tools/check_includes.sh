#!/usr/bin/env bash
# Fails when a project include crosses the layers' lines (see README, Layout):
#   parser/     includes only parser/ and engine/clock.h (and the generated
#               script_parser.h);
#   shell/      is included by nothing else of the program (tests and
#               benchmarks, which drive the hosts, may);
#   engine/     includes nothing of resources/ (resources/ builds on engine/);
#   a kind's header (effects/*.h, scene/object.h, scene/light.h) includes
#               only engine/types.h of the project, plus the pairs listed
#               in kind_extra below.
# Only quoted includes count; system headers are free. Usage: check_includes.sh [ROOT]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

# "header:include" pairs a kind's header really needs beyond engine/types.h.
kind_extra=()

fail=0
bad() { echo "include check: $1: includes \"$2\" ($3)"; fail=1; }

# Every quoted include of the files given, as "file include".
includes() {
  for f in "$@"; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | while read -r inc; do
      echo "$f $inc"
    done
  done
}

while read -r f inc; do
  case "$inc" in
    parser/*|engine/clock.h|script_parser.h) ;;
    *) bad "$f" "$inc" "parser/ is the language: only parser/ and engine/clock.h" ;;
  esac
done < <(includes parser/*)

while read -r f inc; do
  case "$inc" in
    shell/*) bad "$f" "$inc" "only shell/ includes shell/" ;;
  esac
done < <(includes engine/* parser/* commands/* resources/* scene/* effects/*)

while read -r f inc; do
  case "$inc" in
    resources/*) bad "$f" "$inc" "engine/ does not include resources/" ;;
  esac
done < <(includes engine/*)

while read -r f inc; do
  [ "$inc" = engine/types.h ] && continue
  ok=0
  for pair in "${kind_extra[@]+"${kind_extra[@]}"}"; do
    [ "$pair" = "$f:$inc" ] && ok=1
  done
  [ $ok -eq 1 ] || bad "$f" "$inc" "a kind's header needs only engine/types.h"
done < <(includes effects/*.h scene/object.h scene/light.h)

[ $fail -eq 0 ] && echo "include check: passed"
exit $fail
