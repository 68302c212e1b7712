#!/usr/bin/env bash
# Shared by start.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAVREL_BUILD_DIR:-$ROOT/build}"
JOBS="${TAVREL_JOBS:-$(nproc)}"

# Debian 12 packages the build, the program and the tests need.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libgl-dev libssl-dev
  jackd2 xvfb x11-utils fonts-dejavu-core
  zam-plugins timgm6mb-soundfont fluid-soundfont-gm fluidsynth ffmpeg sox
  clang-14 libclang-rt-14-dev
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Instalando pacotes: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  # The compiler cache lives outside the repository and is shared by every
  # checkout on this machine (paths are made relative to the checkout).
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavreldaw-ccache}"
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  mkdir -p "$CCACHE_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$BUILD_DIR" -j "$JOBS"
}
