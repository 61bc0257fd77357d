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
# AddressSanitizer and fuzz build, clang-format and clang-tidy for the source checks, the virtual
# display, window manager and X tools for the editor tests, lilv and sord to read the built LV2
# bundle, lilv's library for the LV2 host test.
test_packages=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang
  clang-format
  clang-tidy
  libclang-rt-14-dev
  xvfb
  openbox
  x11-utils
  xdotool      # the Standalone test asks the window manager to resize the window; editor tests click and type
  imagemagick  # ... and compares screen captures
  xclip        # the paste tests serve the clipboard from another program
  lilv-utils
  liblilv-dev
  sordi
  fonts-droid-fallback  # a font with CJK characters, for the tests of names in other scripts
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
  # Another apt-get or dpkg may hold the package manager's locks: wait for them, up to this long.
  # apt's own option waits for the dpkg lock; apt-get update's lists lock and the download
  # folder's lock it does not wait for, so a refusal over one of those is tried again until then.
  wait_seconds=${VORNEL_APT_WAIT:-900}
  deadline=$((SECONDS + wait_seconds))
  apt_get() { # apt-get arguments
    local errors status
    errors=$(mktemp)
    while :; do
      status=0
      # env: sudo would drop exported variables. English messages, so the lock refusal is known.
      { $SUDO env DEBIAN_FRONTEND=noninteractive LC_MESSAGES=C LANGUAGE= apt-get \
          -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>&1 1>&3 3>&- |
          tee "$errors" >&2; } 3>&1 || status=${PIPESTATUS[0]}
      if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$errors"; then
        rm -f "$errors"
        return "$status"
      fi
      if [ "$SECONDS" -ge "$deadline" ]; then
        echo "install-deps.sh: another apt-get or dpkg held the package manager's lock for" \
          "$wait_seconds s (VORNEL_APT_WAIT); run this again when it has finished" >&2
        rm -f "$errors"
        return "$status"
      fi
      echo "install-deps.sh: another apt-get or dpkg holds the package manager's lock; waiting up to" \
        "$((deadline - SECONDS)) s more for it" >&2
      sleep 5
    done
  }
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
