#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are present.
#   scripts/install-deps.sh          what building the plug-in needs (scripts/build.sh)
#   scripts/install-deps.sh --tests  that, and what the tests and the benchmark need (scripts/test.sh)
# One package a line, so that additions merge.
set -euo pipefail

plugin_packages=(
  build-essential
  cmake
  ninja-build
  ccache
  pkg-config
  git
  juce-modules-source
  lv2-dev
  libcurl4-openssl-dev
  libasound2-dev
  libjack-jackd2-dev
  libfreetype-dev
  libfontconfig1-dev
  libx11-dev
  libxext-dev
  libxinerama-dev
  libxrandr-dev
  libxcursor-dev
  libxcomposite-dev
  libxrender-dev
  libgl-dev
  libpng-dev
  libjpeg-dev
  zlib1g-dev
  python3  # the build mends the LV2 bundle's Turtle files with a script
)

# Test only: the test and benchmark libraries, clang and its sanitizer runtime for the
# AddressSanitizer and fuzz build, the virtual display, window manager and X tools for the editor
# tests, lilv and sord to read the built LV2 bundle, lilv's library for the LV2 host test.
test_packages=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang
  clang-format
  libclang-rt-14-dev
  xvfb
  openbox
  x11-utils
  xdotool      # the Standalone test asks the window manager to resize the window
  imagemagick  # ... and compares screen captures
  lilv-utils
  liblilv-dev
  sordi
)

packages=("${plugin_packages[@]}")
case ${1:-} in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    echo "Installing ${missing[*]} with apt needs root: asking sudo." >&2
    SUDO="sudo"
  fi
  # env: sudo would drop an exported DEBIAN_FRONTEND.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
