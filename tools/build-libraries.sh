#!/usr/bin/env bash
# Regenerates the script libraries' committed outputs from their sources:
# tervinx/builtin/builtin.abc (compiled from tervinx/builtin/src/builtin.as)
# and the C++ in tervinx/builtin/generated/. Needs Java and the compiler of
# scripts/install-royale.sh. Deterministic: the same sources give the same
# bytes.
#   tools/build-libraries.sh [--out DIR]   writes below DIR instead of the repo
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo
if [[ ${1:-} == --out ]]; then
  out=$2
fi
py=/usr/bin/python3

mkdir -p "$out/tervinx/builtin/generated"
$py "$repo/tools/vs3c.py" library "$repo/tervinx/builtin/src/builtin.as" -o "$out/tervinx/builtin/builtin.abc"
$py "$repo/tools/vs3gen.py" "$out/tervinx/builtin/builtin.abc" --name Builtin \
  --out-dir "$out/tervinx/builtin/generated" --label tervinx/builtin/builtin.abc
