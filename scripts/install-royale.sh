#!/usr/bin/env bash
# Installs the VireoScript 3 compiler (the Apache Royale compiler jars from
# npm, at a pinned version) into build/tools/royale. Only the jars under
# royale-asjs/lib are ever used, through tools/vs3c.py; the package's bin/
# scripts and framework libraries target other platforms and stay unused.
# Java comes from Debian (default-jre-headless in scripts/packages.txt).
# Idempotent: does nothing when the pinned version is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

version=0.9.12
dest=build/tools/royale
stamp=$dest/.installed-$version

if [[ -f $stamp ]]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "install-royale: npm is not installed; the script library compiler is skipped" >&2
  exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
# --ignore-scripts: nothing from the package runs at install time.
npm install --prefix "$dest" --no-save --no-audit --no-fund --ignore-scripts \
  "@apache-royale/royale-js@$version" >/dev/null
lib=$dest/node_modules/@apache-royale/royale-js/royale-asjs/lib
for jar in compiler-compc.jar compiler-mxmlc.jar; do
  if [[ ! -f $lib/$jar ]]; then
    echo "install-royale: $jar is missing from the package" >&2
    exit 1
  fi
done
touch "$stamp"
echo "install-royale: compiler $version installed in $dest"
