#!/usr/bin/env bash
# Shared by start.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAVREL_BUILD_DIR:-$ROOT/build}"
JOBS="${TAVREL_JOBS:-$(nproc)}"

# Debian 12 packages the build, the program and the tests need.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libgl-dev libssl-dev libxtst-dev
  jackd2 xvfb x11-utils fonts-dejavu-core
  zam-plugins timgm6mb-soundfont fluid-soundfont-gm fluidsynth ffmpeg sox
  x42-plugins liblilv-dev zlib1g-dev
  setbfree liblzo2-dev
  clang-14 libclang1-14 libclang-rt-14-dev
  libxtst-dev
  zip unzip libboost-dev libzip-dev curl patch desktop-file-utils
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  python3-scipy
  openssl
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local need="Faltam pacotes do Debian (${missing[*]}): instalá-los precisa de root ou sudo; rode como root ou com um usuário que possa usar o sudo."
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$need" >&2
      exit 1
    fi
    if ! sudo -n true 2>/dev/null; then
      # sudo with a password can still work from a terminal; say first what is
      # asked and why.
      if [ ! -t 0 ]; then
        echo "$need" >&2
        exit 1
      fi
      echo "Instalar os pacotes que faltam precisa de root ou sudo: o sudo vai pedir a sua senha."
      if ! sudo -v; then
        echo "$need" >&2
        exit 1
      fi
    fi
    sudo=(sudo)
  fi
  echo "Instalando pacotes: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure [cmake arguments...]
configure() {
  # The compiler cache lives outside the repository and is shared by every
  # checkout on this machine (paths are made relative to the checkout).
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavreldaw-ccache}"
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  # The precompiled framework headers are cached too (compiles that use them
  # hash the precompiled file itself).
  export CCACHE_SLOPPINESS=pch_defines,time_macros
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  # A miss is looked up from the compiler's own dependency list rather than a
  # preprocessor run first: with an empty cache that run (it reads the
  # precompiled header too) cost about 40 % on top of each unit's compile.
  export CCACHE_DEPEND=1
  mkdir -p "$CCACHE_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# build [targets...]: the given targets, or everything.
build() {
  cmake --build "$BUILD_DIR" -j "$JOBS" ${1:+--target "$@"}
}

# The libFuzzer targets (fuzz/), built with clang in a build of their own below
# the main one (with the compiler cache and the same number of jobs); the
# bounded fuzz runs among the tests run them. Line tables are all their reports
# need. They link the framework library the main build compiled (same flags
# and settings; the fuzzers leave it uninstrumented), so it is built once. Our
# libraries start from the framework's precompiled headers as in the main build
# (clang's copy): it roughly halves their compile time.
build_fuzzers() {
  cmake -S "$ROOT/fuzz" -B "$BUILD_DIR/fuzzers" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVREL_PCH=ON -DTAVREL_PREBUILT_JUCE="$BUILD_DIR/libtavrel_juce.a" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
  cmake --build "$BUILD_DIR/fuzzers" -j "$JOBS"
}
