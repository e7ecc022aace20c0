#!/usr/bin/env bash
# Fails when regenerating a script library would change a committed file (a
# source edited without running tools/build-libraries.sh, or a build that is
# not deterministic). Each library is skipped, successfully, only where its
# own compiler is missing: the VireoScript 3 library needs Java and the
# compiler of scripts/install-royale.sh; the classic library needs only
# packages of scripts/packages.txt, so it is always checked.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
royale=${VIREO_ROYALE_DIR:-$repo/build/tools/royale}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# check NAME OUTPUT... : rebuilds library NAME below $tmp and compares.
check() {
  local lib=$1
  shift
  bash "$repo/tools/build-libraries.sh" --out "$tmp" "$lib"
  local f rel
  for f in "$@"; do
    rel=${f#"$repo/"}
    if ! cmp -s "$repo/$rel" "$tmp/$rel"; then
      echo "check-libraries: $rel differs from what its sources give; run tools/build-libraries.sh $lib" >&2
      status=1
    fi
  done
}

# not_committed DIR : generated files of DIR that only the rebuild has.
not_committed() {
  local f rel
  for f in "$tmp/$1"/*; do
    rel=${f#"$tmp/"}
    [[ -f $repo/$rel ]] || { echo "check-libraries: $rel is not committed" >&2; status=1; }
  done
}

if ! command -v java >/dev/null || [[ ! -f $royale/node_modules/@apache-royale/royale-js/royale-asjs/lib/compiler-compc.jar ]]; then
  echo "check-libraries: VireoScript 3 compiler not installed, builtin library skipped"
else
  check vs3 "$repo"/tervinx/builtin/builtin.abc "$repo"/tervinx/builtin/generated/*
  not_committed tervinx/builtin/generated
  check shell "$repo"/tervinx/runner/shell/shell.abc "$repo"/tervinx/runner/shell/generated/* \
    "$repo"/tervinx/runner/tests/*.abc
  not_committed tervinx/runner/shell/generated
  not_committed tervinx/runner/tests
fi

if ! command -v node >/dev/null || [[ ! -f /usr/share/nodejs/acorn/package.json ]]; then
  echo "check-libraries: node or node-acorn not installed, classic-globals movie skipped"
elif [[ -d $repo/classic/builtins/globals/src ]]; then
  check classic "$repo"/classic/builtins/globals/ClassicGlobals.swf "$repo"/classic/builtins/globals/generated/*
  not_committed classic/builtins/globals/generated
fi

[[ $status == 0 ]] && echo "check-libraries: committed outputs are up to date"
exit $status
