#!/usr/bin/env bash
# Builds and runs every test in both word sizes: native x86-64 under
# AddressSanitizer and UndefinedBehaviorSanitizer, i386 (-m32) as the player
# ships, and i386 again under both sanitizers (about five minutes of build
# at 8 jobs, 12 s of tests). When clang is present, the fuzz targets are
# built and replay their seed corpora.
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
configure build/i386san -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake -DVIREO_SANITIZE=ON
cmake --build build/x64 -j"$jobs"
cmake --build build/i386 -j"$jobs"
cmake --build build/i386san -j"$jobs"

if command -v clang++ >/dev/null; then
  configure build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVIREO_FUZZ=ON -DVIREO_SANITIZE=ON -DVIREO_TESTS=OFF
  cmake --build build/fuzz -j"$jobs"
fi

status=0
for dir in build/x64 build/i386 build/i386san build/fuzz; do
  [[ -d $dir ]] || continue
  echo "== tests in $dir"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300 || status=1
done

# --- Script libraries (tools/, tervinx/builtin/, classic/builtins/globals/) -----
# The committed compiled blocks, movies and generated C++ must be what their
# sources give. The VireoScript 3 library needs Java and the compiler of
# scripts/install-royale.sh and is skipped where they cannot be had; the
# classic-globals movie needs only packages of scripts/packages.txt.
if ! bash scripts/install-royale.sh; then
  echo "== VireoScript 3 compiler not installed: its library check is skipped"
fi
bash tools/check-libraries.sh || status=1
# --- end of script libraries ----------------------------------------------------

# The committed codec tables must be what tools/codec-tables.py gives from
# their data (skipped where the data folder is absent).
bash tools/check-codec-tables.sh || status=1
exit $status
