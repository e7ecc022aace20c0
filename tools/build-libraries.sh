#!/usr/bin/env bash
# Regenerates the script libraries' committed outputs from their sources.
# Deterministic: the same sources give the same bytes.
#   vs3:     tervinx/builtin/builtin.abc (compiled from
#            tervinx/builtin/src/builtin.as) and the C++ in
#            tervinx/builtin/generated/; needs Java and the compiler of
#            scripts/install-royale.sh.
#   classic: classic/builtins/globals/ClassicGlobals.swf (compiled from
#            classic/builtins/globals/src/*.vcs) and the C++ in
#            classic/builtins/globals/generated/; needs node and node-acorn.
#   tools/build-libraries.sh [--out DIR] [vs3|classic ...]
#     writes below DIR instead of the repo; builds the libraries named
#     (default: both)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo
if [[ ${1:-} == --out ]]; then
  out=$2
  shift 2
fi
libs=("$@")
[[ ${#libs[@]} == 0 ]] && libs=(vs3 classic)
py=/usr/bin/python3

for lib in "${libs[@]}"; do
  case $lib in
    vs3)
      mkdir -p "$out/tervinx/builtin/generated"
      $py "$repo/tools/vs3c.py" library "$repo/tervinx/builtin/src/builtin.as" -o "$out/tervinx/builtin/builtin.abc"
      $py "$repo/tools/vs3gen.py" "$out/tervinx/builtin/builtin.abc" --name Builtin \
        --out-dir "$out/tervinx/builtin/generated" --label tervinx/builtin/builtin.abc
      ;;
    classic)
      g=classic/builtins/globals
      mkdir -p "$out/$g/generated"
      $py "$repo/tools/classicc.py" movie "$repo/$g/movie.json" -o "$out/$g/ClassicGlobals.swf"
      $py "$repo/tools/classicc.py" embed "$out/$g/ClassicGlobals.swf" --name ClassicGlobalsMovie \
        --out-dir "$out/$g/generated" --label $g/ClassicGlobals.swf
      ;;
    *) echo "build-libraries: unknown library $lib" >&2; exit 2 ;;
  esac
done
