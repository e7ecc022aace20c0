#!/usr/bin/env bash
# Fails when regenerating the script libraries would change a committed file
# (a source edited without running tools/build-libraries.sh, or a build that
# is not deterministic). Skips, successfully, where the compiler or Java is
# not installed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
royale=${VIREO_ROYALE_DIR:-$repo/build/tools/royale}
if ! command -v java >/dev/null || [[ ! -f $royale/node_modules/@apache-royale/royale-js/royale-asjs/lib/compiler-compc.jar ]]; then
  echo "check-libraries: compiler not installed, skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$repo/tools/build-libraries.sh" --out "$tmp"
status=0
for f in "$repo"/tervinx/builtin/builtin.abc "$repo"/tervinx/builtin/generated/*; do
  rel=${f#"$repo/"}
  if ! cmp -s "$repo/$rel" "$tmp/$rel"; then
    echo "check-libraries: $rel differs from what its sources give; run tools/build-libraries.sh" >&2
    status=1
  fi
done
for f in "$tmp"/tervinx/builtin/generated/*; do
  rel=${f#"$tmp/"}
  [[ -f $repo/$rel ]] || { echo "check-libraries: $rel is not committed" >&2; status=1; }
done
[[ $status == 0 ]] && echo "check-libraries: committed outputs are up to date"
exit $status
