#!/usr/bin/env bash
# Regenerates the script libraries' committed outputs from their sources.
# Deterministic: the same sources give the same bytes.
#   vs3:     tervinx/builtin/builtin.abc (compiled from
#            tervinx/builtin/src/builtin.as) and the C++ in
#            tervinx/builtin/generated/; needs Java and the compiler of
#            scripts/install-royale.sh.
#   shell:   the test runner's shell library, tervinx/runner/shell/shell.abc
#            (compiled against the builtin library) and its bytes as C++,
#            and the runner's test programs tervinx/runner/tests/*.abc;
#            needs what vs3 needs.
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
[[ ${#libs[@]} == 0 ]] && libs=(vs3 shell classic)
py=/usr/bin/python3

for lib in "${libs[@]}"; do
  case $lib in
    vs3)
      mkdir -p "$out/tervinx/builtin/generated"
      $py "$repo/tools/vs3c.py" library "$repo/tervinx/builtin/src/builtin.as" -o "$out/tervinx/builtin/builtin.abc"
      $py "$repo/tools/vs3gen.py" "$out/tervinx/builtin/builtin.abc" --name Builtin \
        --out-dir "$out/tervinx/builtin/generated" --label tervinx/builtin/builtin.abc
      ;;
    shell)
      r=tervinx/runner
      mkdir -p "$out/$r/shell/generated" "$out/$r/tests"
      $py "$repo/tools/vs3c.py" library "$repo/$r/shell/shell.as" --lib "$repo/tervinx/builtin/builtin.abc" \
        -o "$out/$r/shell/shell.abc"
      $py "$repo/tools/vs3c.py" embed "$out/$r/shell/shell.abc" --name kShellAbc --label $r/shell/shell.abc \
        -o "$out/$r/shell/generated/ShellAbc.cpp"
      shopt -s nullglob
      for src in "$repo/$r/tests"/*.as; do
        $py "$repo/tools/vs3c.py" program "$src" --lib "$repo/tervinx/builtin/builtin.abc" \
          --lib "$repo/$r/shell/shell.abc" -o "$out/$r/tests/$(basename "${src%.as}").abc"
      done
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
