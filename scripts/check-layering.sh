#!/usr/bin/env bash
# Two checks of the build's shape, run by test.sh (either failing fails the run):
# 1. Engine-side folders never include the application (app/), the main
#    component (main/) or a UI folder (ui/, or a ui/ folder inside any folder
#    such as master/ui/ or engine/ui/). Files inside such a UI folder are UI
#    code themselves and are not checked.
# 2. Every header compiles alone (the `header_check` target of the build).
# Usage: scripts/check-layering.sh [build folder] (default: the main build).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-${TAVREL_BUILD_DIR:-$ROOT/build}}"
JOBS="${TAVREL_JOBS:-$(nproc)}"

ENGINE_SIDE=(engine master midi library pads organ plugins studio)
FORBIDDEN='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]((app|main|ui)/|[^">]*/ui/)'

cd "$ROOT"
found=$(for d in "${ENGINE_SIDE[@]}"; do
  [ -d "$d" ] && find "$d" \( -name ui -type d -prune \) -o \( -type f \( -name '*.h' -o -name '*.cpp' \) -print \)
done | sort | xargs -r grep -nHE "$FORBIDDEN" || true)
if [ -n "$found" ]; then
  echo "Engine-side code includes the application, the main component or a UI folder:" >&2
  echo "$found" >&2
  exit 1
fi

# -k 0: every header that fails is listed, not only the first.
cmake --build "$BUILD_DIR" -j "$JOBS" --target header_check -- -k 0
