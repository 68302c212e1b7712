#!/usr/bin/env bash
# Developer build of chosen targets in a build folder of one's own:
#   scripts/dev-build.sh build-mine tests_engine bench_engine
# Uses the shared compiler cache, so JUCE is compiled once per machine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavreldaw-ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# The precompiled framework headers are cached too (compiles that use them
# hash the precompiled file itself).
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
mkdir -p "$CCACHE_DIR"
[ -f "$ROOT/$dir/build.ninja" ] || cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TAVREL_CMAKE_ARGS:-} >/dev/null
cmake --build "$ROOT/$dir" -j "${TAVREL_JOBS:-4}" ${1:+--target "$@"}
