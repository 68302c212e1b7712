#!/usr/bin/env bash
# Installs what is missing, builds everything (the fuzzers in their own clang
# build) and runs every test, then runs the lock-free tests again under
# ThreadSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
configure
build
build_fuzzers
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 900)

# ThreadSanitizer build of the binaries labelled "tsan" and what they link,
# nothing else. Line tables are all its reports need.
TSAN_DIR="${TAVREL_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DTAVREL_SANITIZE=thread -DTAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$TSAN_DIR" -j "$JOBS" --target tsan_tests
(cd "$TSAN_DIR" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j "$JOBS" --timeout 900 -L tsan -E "_NOT_BUILT")
