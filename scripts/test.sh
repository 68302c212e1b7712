#!/usr/bin/env bash
# Installs what is missing, checks the layering and that every header compiles
# alone, builds the program and the tests (the fuzzers in their own clang build)
# and runs every test while the sanitizer builds, then the benchmarks, compile
# beside them, then runs the lock-free tests again under ThreadSanitizer (as
# soon as that build ends, while the others go on) and the core tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
configure
# Engine-side code includes no application, main or UI folder; every header
# compiles alone.
"$ROOT/scripts/check-layering.sh" "$BUILD_DIR"
build
build_fuzzers

# sanitizer_build <folder> <sanitizer> <flags> <target> [cmake arguments...]: a
# build of its own with the sanitizer, of the target's binaries and what they
# link, nothing else.
sanitizer_build() {
  cmake -S "$ROOT" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$3" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$3" \
    -DTAVREL_SANITIZE="$2" -DTAVREL_BUILD_BENCH=OFF "${@:5}" >/dev/null
  cmake --build "$1" -j "$JOBS" --target "$4"
}

# ThreadSanitizer: the binaries labelled "tsan" (lock-free code), everything
# instrumented, the framework too (it compiles it again). Line tables are all
# its reports need.
TSAN_DIR="${TAVREL_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
ASAN_DIR="${TAVREL_ASAN_BUILD_DIR:-$ROOT/build-asan}"

# Most of the main tests wait (for windows, servers, child processes and real
# time) rather than compute, so the two sanitizer builds (and after them the
# benchmarks) run meanwhile, at the lowest CPU and disk priority: a test that
# wants the processor gets it, and the builds take what the tests leave idle. Their output goes to a log, printed if
# they fail.
# Job control gives the builds a process group of their own, so that a stopped
# run stops them too.
SAN_LOG="$BUILD_DIR/sanitizer-builds.log"
# The ThreadSanitizer build marks its end here, so its tests start while the
# AddressSanitizer build goes on.
TSAN_BUILT="$BUILD_DIR/tsan-build.done"
ASAN_BUILT="$BUILD_DIR/asan-build.done"
rm -f "$TSAN_BUILT" "$ASAN_BUILT"
set -m
(
  renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
  sanitizer_build "$TSAN_DIR" thread "-O2 -g1 -DNDEBUG" tsan_tests
  touch "$TSAN_BUILT"
  # The framework stays uninstrumented there, compiled exactly as in the main
  # build: it links the main build's library rather than compile it again.
  # The test binaries' own sources are the main build's objects (see
  # tests/CMakeLists.txt).
  sanitizer_build "$ASAN_DIR" address "-O2 -g1 -DNDEBUG" asan_tests -DTAVREL_PREBUILT_JUCE="$BUILD_DIR/libtavrel_juce.a" \
    -DTAVREL_PREBUILT_TESTS="$BUILD_DIR"
  touch "$ASAN_BUILT"
  # The benchmarks last: no test runs them, so they only have to build.
  build tavrel_benches
) >"$SAN_LOG" 2>&1 &
SAN_PID=$!
set +m
trap 'kill -- -"$SAN_PID" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

sanitizer_build_failed() {
  cat "$SAN_LOG" >&2
  echo "O build com ThreadSanitizer, com AddressSanitizer ou dos benchmarks falhou (log acima: $SAN_LOG)." >&2
  exit 1
}

# The suites whose tests start a JACK server (one at a time on the machine)
# and check what reaches it in real time. They run after the others: beside
# tests that render offline with real-time workers, the server and its clients
# lost their CPU now and then, skipped cycles and lost MIDI. A suite missing
# here still runs, among the others.
JACK_TESTS='(^|/)(AudioPage|AudioPageRun|CatalogRun|ChannelFxDockRun|ChannelMidiInputRun|ChannelOverlaysRun|DamagedSettingsRuns|DeviceRecoveryRun|DocksRun|InputLevelBar|InstrumentEditorRun|InstrumentListRun'
JACK_TESTS+='|JackDummyServer|JackMidiInputs|JackMidiOutput|JackServerStop|JackShutdownGate|KeyboardReturnRun|LiveScenePanelRun|MainComponentFixture|MainWindowRun'
JACK_TESTS+='|MidiDevicesOnJack|MidiInputSwitches|NordPanelRun|NordPickerRun|PadPanelRun|PerformancePanelRun|PluginScanRun|ProgramRun'
JACK_TESTS+='|ProgramScanWorker|RestartRestoreRun|SceneKeysRun|SceneRecallSound|ScenesPageRun|SoundChangeGap|StartupStops|StartupWindowCloses|StudioMicrophoneOnJack|StudioRun|UpdateRun)\.'

# A failing main test still lets the sanitizer runs go on, so one run shows
# every failure; the script fails at the end.
MAIN_RC=0
# The names of the tests that failed, one per line.
FAILED_TESTS="$BUILD_DIR/failed-tests.txt"
: >"$FAILED_TESTS"
# main_tests <ctest selection>: runs them; the names of those that failed join
# FAILED_TESTS (a run that failed with none named fails the script).
main_tests() {
  local failed="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed"
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 900 "$@") && return 0
  if [ -s "$failed" ]; then
    # number:name, numbered within that selection
    cut -d: -f2- "$failed" >>"$FAILED_TESTS"
  else
    MAIN_RC=1
  fi
}
# The numbers of the failed tests in the whole list, comma-separated (names
# may hold any character, so they are matched whole rather than as patterns).
failed_test_numbers() {
  (cd "$BUILD_DIR" && ctest -N) | awk 'NR == FNR { want[$0] = 1; next }
    /^ *Test +#[0-9]+: / { name = $0; sub(/^ *Test +#/, "", name); number = name; sub(/:.*/, "", number)
                           sub(/^[0-9]+: /, "", name); if (name in want) print number }' "$FAILED_TESTS" - | paste -sd,
}
main_tests -E "$JACK_TESTS"
main_tests -R "$JACK_TESTS"
# wait_for_build <marker>: until the background builds write it, or fail.
wait_for_build() {
  while [ ! -e "$1" ] && kill -0 "$SAN_PID" 2>/dev/null; do
    sleep 5
  done
  [ -e "$1" ] || sanitizer_build_failed
}
echo "Esperando o build com ThreadSanitizer..."
wait_for_build "$TSAN_BUILT"

(cd "$TSAN_DIR" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp" \
  ctest --output-on-failure -j "$JOBS" --timeout 900 -L tsan -E "_NOT_BUILT")

echo "Esperando o build com AddressSanitizer..."
wait_for_build "$ASAN_BUILT"

# Many of these tests wait on windows, servers and real time, and run eight at
# a time beside compilers. A test that failed there runs once more, alone, once
# the sanitizer builds are done (so no compiler competes with it either): it
# fails the run only if it fails again. Its first failure stays above, and
# its name is printed at the end.
if [ -s "$FAILED_TESTS" ]; then
  echo "Repetindo sozinhos os testes que falharam:"
  cat "$FAILED_TESTS"
  numbers=$(failed_test_numbers)
  if [ -z "$numbers" ]; then
    MAIN_RC=8
  else
    if ! (cd "$BUILD_DIR" && ctest --output-on-failure -j 1 --timeout 900 -I "0,0,0,$numbers"); then
      MAIN_RC=8
      cut -d: -f2- "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log" >"$BUILD_DIR/failed-again.txt" 2>/dev/null || true
    fi
  fi
fi

# AddressSanitizer + UndefinedBehaviorSanitizer: the binaries labelled "asan"
# (engine, state, voices, sources, SoundFont, master, MIDI map, library). Our
# code only is instrumented (at -O1 -g1, see CMakeLists.txt); the framework
# library is the main build's. Any report fails the run (undefined behaviour
# too: halt_on_error).
# Each binary runs once as a whole (a sanitized process per test would cost
# seconds each); exit code 77 means all its tests skipped themselves. Every
# binary runs. A sanitizer report fails the run at once. A binary that failed
# only an assertion (these run eight at a time, and some wait on real time) runs
# once more, alone, and fails the run only if it fails again.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$ROOT/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp print_suppressions=0"
export TAVREL_SOURCE_DIR="$ROOT"
ASAN_LOGS="$ASAN_DIR/test-logs"
rm -rf "$ASAN_LOGS"
mkdir -p "$ASAN_LOGS"
export ASAN_LOGS
# asan_run <binary>: runs it, its output to the screen and to its log; 0 when
# it passed or skipped everything.
asan_run() {
  local log="$ASAN_LOGS/$(basename "$1").log" rc
  (cd "$(dirname "$1")" && timeout 1800 "$1" --gtest_brief=1) </dev/null >"$log" 2>&1
  rc=$?
  cat "$log"
  [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ]
}
export -f asan_run
ASAN_RC=0
# The binaries that run for minutes there start first, so that none of them
# runs alone at the end while the other cores wait.
ASAN_LONG='/(tests_scenes|tests_midi_pair|tests_engine_voice|tests_library|tests_midi_persist)$'
{ grep -E "$ASAN_LONG" "$ASAN_DIR/asan_tests.txt" || true; grep -vE "$ASAN_LONG" "$ASAN_DIR/asan_tests.txt" || true; } \
  >"$ASAN_DIR/asan_tests_ordered.txt"
xargs -a "$ASAN_DIR/asan_tests_ordered.txt" -P "$JOBS" -I{} bash -c \
  'asan_run "$1" && exit 0
   if grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer" "$ASAN_LOGS/$(basename "$1").log"; then
     echo "FAILED under AddressSanitizer/UndefinedBehaviorSanitizer: $1" >&2
     exit 1
   fi
   echo "$1" >>"$ASAN_LOGS/again.txt"' sh {} || ASAN_RC=1
if [ -s "$ASAN_LOGS/again.txt" ]; then
  echo "Repetindo sozinhos os binários com AddressSanitizer que falharam sem relato do sanitizador:"
  cat "$ASAN_LOGS/again.txt"
  while read -r binary; do
    asan_run "$binary" || { echo "FAILED under AddressSanitizer/UndefinedBehaviorSanitizer: $binary" >&2; ASAN_RC=1; }
  done <"$ASAN_LOGS/again.txt"
fi

echo "Esperando o build dos benchmarks..."
wait "$SAN_PID" || sanitizer_build_failed

if [ "$MAIN_RC" -ne 0 ]; then
  echo "Houve testes que falharam, também quando repetidos sozinhos (veja acima):" >&2
  cat "$BUILD_DIR/failed-again.txt" >&2 2>/dev/null || true
  exit "$MAIN_RC"
fi
if [ -s "$FAILED_TESTS" ]; then
  echo "Falharam com a máquina carregada e passaram sozinhos (veja acima):" >&2
  cat "$FAILED_TESTS" >&2
fi
if [ "$ASAN_RC" -ne 0 ]; then
  echo "Houve binários que falharam com AddressSanitizer/UndefinedBehaviorSanitizer (veja acima)." >&2
  exit 1
fi
