#!/usr/bin/env bash
# Three checks of the build's shape, run by test.sh (any failing fails the run):
# 1. Engine-side folders never include the application (app/), the main
#    component (main/) or a UI folder (ui/, or a ui/ folder inside any folder
#    such as master/ui/ or engine/ui/). Files inside such a UI folder are UI
#    code themselves and are not checked.
# 2. The instrument engine's collaborators (engine/state, engine/sources,
#    engine/voice) reach it through their narrow interfaces: a file there includes
#    engine/TimbresProcessor.h only when it defines the class's own methods
#    (a `TimbresProcessor::name(` definition starting a line).
# 3. No class in engine/ declares a `friend`: a collaborator reaches what it
#    needs through a narrow interface or a duty object's public operations,
#    never through another class's private members.
# 4. Outside platform/ (and the tests and benchmarks, which build their own
#    scratch folders), juce::File::getChildFile takes only a string literal: the
#    framework reads a name beginning with "~" as a home folder and one beginning
#    with "/" as the root, so a name from a file, an archive, a server or a
#    setting is joined with tavrel::paths::plainChild (or storedPath) instead.
# 5. Outside platform/ (and the tests and benchmarks), juce::File::isAbsolutePath
#    is never called: it takes a text beginning with "~" for the home folder, so
#    a stored or outside path is told full by tavrel::paths::isFullPath and
#    joined by tavrel::paths::storedPath.
# 6. Every header compiles alone (the `header_check` target of the build,
#    scripts/header-check.py).
# Usage: scripts/check-layering.sh [build folder] (default: the main build).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-${TAVREL_BUILD_DIR:-$ROOT/build}}"
JOBS="${TAVREL_JOBS:-$(nproc)}"

ENGINE_SIDE=(engine master midi library pads organ plugins studio nord remote)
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

ENGINE_INCLUDE='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]engine/TimbresProcessor\.h[">]'
ENGINE_METHOD='^[A-Za-z_][^;(]*\bTimbresProcessor::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\('
found=$(find engine/state engine/sources engine/voice -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort \
  | while read -r f; do
      if grep -qE "$ENGINE_INCLUDE" "$f" && ! grep -qE "$ENGINE_METHOD" "$f"; then echo "$f"; fi
    done)
if [ -n "$found" ]; then
  echo "Collaborators of the instrument engine include engine/TimbresProcessor.h without defining its methods" >&2
  echo "(reach the engine through the collaborator's narrow interface instead):" >&2
  echo "$found" >&2
  exit 1
fi

# Comments are dropped first (a line's text after "//"), so prose that says
# "friend" is not a declaration.
found=$(find engine -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort \
  | xargs -r awk '{ line = $0; sub(/\/\/.*/, "", line) }
                 line ~ /(^|[^A-Za-z0-9_])friend([^A-Za-z0-9_]|$)/ { print FILENAME ":" FNR ":" $0 }' || true)
if [ -n "$found" ]; then
  echo "A class in engine/ declares a friend (reach it through a narrow interface instead):" >&2
  echo "$found" >&2
  exit 1
fi

# Comments are dropped first; a call whose argument is anything but one string
# literal is listed (a call split across lines is listed too: keep it on one).
found=$(find . -path ./platform -prune -o -path ./tests -prune -o -path ./bench -prune -o -path './build*' -prune \
          -o -path ./.git -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort \
  | xargs -r perl -ne 's{//.*}{}; if (/\bgetChildFile\s*\((?!\s*"(?:[^"\\]|\\.)*"\s*\))/) { print "$ARGV:$.:$_" } close ARGV if eof' || true)
if [ -n "$found" ]; then
  echo "getChildFile with a name that is not a string literal (use tavrel::paths::plainChild):" >&2
  echo "$found" >&2
  exit 1
fi

found=$(find . -path ./platform -prune -o -path ./tests -prune -o -path ./bench -prune -o -path './build*' -prune \
          -o -path ./.git -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort \
  | xargs -r perl -ne 's{//.*}{}; if (/\bisAbsolutePath\s*\(/) { print "$ARGV:$.:$_" } close ARGV if eof' || true)
if [ -n "$found" ]; then
  echo "File::isAbsolutePath outside platform/ (use tavrel::paths::isFullPath or storedPath):" >&2
  echo "$found" >&2
  exit 1
fi

# Every header that fails is listed, not only the first (-k 0: as well every
# precompiled framework module set that fails); the checker runs JOBS workers.
TAVREL_JOBS="$JOBS" cmake --build "$BUILD_DIR" -j "$JOBS" --target header_check -- -k 0
