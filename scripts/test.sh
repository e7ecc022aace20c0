#!/usr/bin/env bash
# Builds and runs every test in both word sizes: native x86-64 under
# AddressSanitizer and UndefinedBehaviorSanitizer, and i386 (-m32). When
# clang is present, the fuzz targets are built and replay their corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh --deps-only

configure() { # dir, cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure build/x64 -DVIREO_SANITIZE=ON -DVIREO_BENCH=ON
configure build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
cmake --build build/x64 -j"$jobs"
cmake --build build/i386 -j"$jobs"

if command -v clang++ >/dev/null; then
  configure build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVIREO_FUZZ=ON -DVIREO_SANITIZE=ON -DVIREO_TESTS=OFF
  cmake --build build/fuzz -j"$jobs"
fi

status=0
for dir in build/x64 build/i386 build/fuzz; do
  [[ -d $dir ]] || continue
  echo "== tests in $dir"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300 || status=1
done

# --- Script libraries (tools/, tervinx/builtin/) --------------------------------
# The committed compiled blocks and generated C++ must be what their sources
# give. Needs Java and the compiler of scripts/install-royale.sh; skipped
# where they cannot be had.
if bash scripts/install-royale.sh; then
  bash tools/check-libraries.sh || status=1
else
  echo "== script library check skipped: compiler not installed"
fi
# --- end of script libraries ----------------------------------------------------

# The committed codec tables must be what tools/codec-tables.py gives from
# their data (skipped where the data folder is absent).
bash tools/check-codec-tables.sh || status=1
exit $status
