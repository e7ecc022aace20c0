#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build Vireo Player, then
# builds it. Run as root (or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v '^#' scripts/packages.txt | sed '/^$/d')
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# npm may come with a Node.js that is not Debian's; Debian's npm only where
# there is none.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # The i386 build links i386 libraries through multiarch.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The VireoScript 3 compiler for the script libraries and test movies; the
# player's own build does not need it.
bash scripts/install-royale.sh || echo "setup: VireoScript 3 compiler not installed; test movies are skipped" >&2

if [[ "${1:-}" == "--deps-only" ]]; then
  exit 0
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIREO_TESTS=OFF -DVIREO_BENCH=ON
cmake --build build/release -j"$(nproc)"

# Plays a bundled demo movie for a few seconds: SIGINT after the time ends
# the player cleanly; without a display it runs on a private Xvfb.
demo=tools/scenes/out/button-states/button-states-v10.swf
play=(timeout -s INT 5 build/release/shell/linux/app/vireoplayer "$demo")
status=0
if [[ -n "${DISPLAY:-}" ]]; then
  "${play[@]}" || status=$?
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "${play[@]}" || status=$?
fi
# timeout answers 124 when it had to send the signal; the player's own
# status after SIGINT is 0.
if ((status != 0 && status != 124)); then
  echo "setup: the demo movie ended with status $status" >&2
  exit "$status"
fi
echo "setup: vireoplayer played $demo"
