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
JACK_TESTS='(^|/)(AudioPage|AudioPageRun|BrevoxRun|CatalogRun|ChannelFxDockRun|ChannelMidiInputRun|ChannelOverlaysRun|DamagedSettingsRuns|DeviceRecoveryRun|DocksRun|GraphSlotRun|HeldPedalRun|InputLevelBar|InstrumentEditorRun|InstrumentListRun'
JACK_TESTS+='|JackClientEviction|JackLaunchkeyPorts|JackDummyServer|JackMidiInputs|JackMidiOutput|JackServerStop|JackShutdownGate|KeyboardReturnRun|LiveScenePanelRun|MainComponentFixture|MainWindowRun'
JACK_TESTS+='|BrandTooltipRun|CatalogPickerRun|MidiChannelChooserRun|MidiDevicesOnJack|MidiInputSwitches|MonoInsertRun|NordLegendsRun|NordPanelFullWindowRun|NordPanelRun|NordPickerRun|OrganLiveCardsRun|PadPanelRun|PerformancePanelRun|PickerOpeningRun|PluginCrashRun|PluginFaultsRun|PluginScanRun|ProgramRun'
JACK_TESTS+='|ProgramScanWorker|RestartRestoreRun|SceneKeysRun|SceneRecallSound|ScenesPageRun|SoundChangeGap|StartupStops|StartupWindowCloses|StudioMicrophoneOnJack|StudioRun|UpdateRun)\.'

# A failing main test still lets the sanitizer runs go on, so one run shows
# every failure; the script fails at the end.
MAIN_RC=0
TSAN_RC=0
# The names of the tests that failed, one per line.
FAILED_TESTS="$BUILD_DIR/failed-tests.txt"
: >"$FAILED_TESTS"
# Each test that skips itself writes its name and reason (tab between) to the
# file TAVREL_SKIPPED_LOG names (tests/support/TestMain.cpp), one per stage and
# run: the summary lists them.
SKIPPED_LOG="$BUILD_DIR/skipped-tests.txt"
export TAVREL_SKIPPED_LOG="$SKIPPED_LOG"
rm -f "$SKIPPED_LOG" "$BUILD_DIR/skipped-again.txt" "$BUILD_DIR/failed-again.txt"
# A test that could not start its own JACK server (the machine runs others, or
# is too busy for one to start) skips with this reason: no fault of the
# program, so it runs again alone like a failed test, and if it still cannot
# start a server the summary says so apart from the failures.
NO_JACK_MARK='could not start its JACK server: '
# The bounded fuzz runs: what they find is a fault in a reader (they print the
# input), never a busy machine's hiccup, so they are never run again.
FUZZ_TESTS='BoundedFuzzRun'
# The first failure of each test run again alone, for the summary.
FIRST_FAILURES="$BUILD_DIR/first-failures.txt"
: >"$FIRST_FAILURES"

# test_outputs <mode> <ctest log> [names file]: reads CTest's log of a run.
# Mode "first": for each test named in the file, its name and the first lines
# of its first failure (a GoogleTest failure or a sanitizer's report, or the
# last lines it wrote when it crashed or ran out of time). Mode "sanitizer":
# the names of the tests whose output holds a sanitizer's report.
test_outputs() {
  awk -v mode="$1" '
    FILENAME == ARGV[1] && mode == "first" { want[$0] = 1; next }
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); n = 0; next }
    /^Output:$/ { reading = 1; getline; next }
    reading && /^<end of output>$/ {
      reading = 0
      report = 0
      for (i = 1; i <= n; ++i)
        if (line[i] ~ /(WARNING|ERROR): [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|runtime error:/) { report = i; break }
      if (mode == "sanitizer") { if (report) print name; next }
      if (!(name in want)) next
      first = report
      if (!first)
        for (i = 1; i <= n; ++i)
          if (line[i] ~ /: Failure$/) { first = i; break }
      print "  " name ":"
      if (first) { from = first; to = first + 5 } else { from = n - 2; to = n }
      for (i = (from < 1 ? 1 : from); i <= to && i <= n; ++i) print "      " line[i]
      next
    }
    reading { line[++n] = $0 }
  ' "${3:-/dev/null}" "$2"
}

# run_tests <build dir> <failed names file> <ctest arguments...>: runs them;
# the names of those that failed join the file, their first failures
# FIRST_FAILURES. Answers 1 when the run failed with no test named.
run_tests() {
  local dir="$1" names="$2" failed="$1/Testing/Temporary/LastTestsFailed.log"
  shift 2
  rm -f "$failed"
  (cd "$dir" && ctest --output-on-failure --timeout 900 "$@") && return 0
  [ -s "$failed" ] || return 1
  # number:name, numbered within that selection
  cut -d: -f2- "$failed" >>"$names"
  cut -d: -f2- "$failed" >"$dir/failed-now.txt"
  test_outputs first "$dir/Testing/Temporary/LastTest.log" "$dir/failed-now.txt" >>"$FIRST_FAILURES"
  return 0
}
# The numbers of the named tests in the whole list of a build, comma-separated
# (names may hold any character, so they are matched whole rather than as
# patterns).
test_numbers() {
  (cd "$1" && ctest -N) | awk 'NR == FNR { want[$0] = 1; next }
    /^ *Test +#[0-9]+: / { name = $0; sub(/^ *Test +#/, "", name); number = name; sub(/:.*/, "", number)
                           sub(/^[0-9]+: /, "", name); if (name in want) print number }' "$2" - | paste -sd,
}
# The names of the tests that skipped for want of a JACK server, per the log.
no_jack_tests() {
  [ -f "$1" ] || return 0
  awk -F'\t' -v mark="$NO_JACK_MARK" 'index($2, mark) == 1 { print $1 }' "$1" 2>/dev/null | sort -u
}
# The same, each with its reason, as the summary lists the tests run again.
no_jack_reasons() {
  [ -f "$1" ] || return 0
  awk -F'\t' -v mark="$NO_JACK_MARK" 'index($2, mark) == 1 && !($1 in seen) { seen[$1] = 1; print "  " $1 ":\n      " $2 }' "$1"
}
# run_again_alone <build dir> <names file> <label>: runs the named tests once
# more, one at a time; their names go to <build dir>/failed-again.txt when they
# fail again. Answers 1 then.
run_again_alone() {
  local numbers
  [ -s "$2" ] || return 0
  echo "Repetindo sozinhos ($3):"
  cat "$2"
  numbers=$(test_numbers "$1" "$2")
  if [ -z "$numbers" ]; then
    echo "Nenhum desses testes foi achado na lista do CTest ($1)." >&2
    cp "$2" "$1/failed-again.txt"
    return 1
  fi
  rm -f "$1/Testing/Temporary/LastTestsFailed.log"
  if (cd "$1" && ctest --output-on-failure -j 1 --timeout 900 -I "0,0,0,$numbers"); then
    : >"$1/failed-again.txt"
    return 0
  fi
  cut -d: -f2- "$1/Testing/Temporary/LastTestsFailed.log" >"$1/failed-again.txt" 2>/dev/null || true
  return 1
}

run_tests "$BUILD_DIR" "$FAILED_TESTS" -j "$JOBS" -E "$JACK_TESTS" || MAIN_RC=1
run_tests "$BUILD_DIR" "$FAILED_TESTS" -j "$JOBS" -R "$JACK_TESTS" || MAIN_RC=1
# A bounded fuzz run that failed found a fault: it fails the run as it stands.
FUZZ_FAILED="$BUILD_DIR/fuzz-failed.txt"
grep -E "$FUZZ_TESTS" "$FAILED_TESTS" >"$FUZZ_FAILED" || true
grep -vE "$FUZZ_TESTS" "$FAILED_TESTS" >"$FAILED_TESTS.retry" || true
[ -s "$FUZZ_FAILED" ] && MAIN_RC=1
# Those that could not start their JACK server run again alone too.
no_jack_tests "$SKIPPED_LOG" >>"$FAILED_TESTS.retry"
no_jack_reasons "$SKIPPED_LOG" >>"$FIRST_FAILURES"
sort -u -o "$FAILED_TESTS.retry" "$FAILED_TESTS.retry"

# wait_for_build <marker>: until the background builds write it, or fail.
wait_for_build() {
  while [ ! -e "$1" ] && kill -0 "$SAN_PID" 2>/dev/null; do
    sleep 5
  done
  [ -e "$1" ] || sanitizer_build_failed
}
echo "Esperando o build com ThreadSanitizer..."
wait_for_build "$TSAN_BUILT"

# ThreadSanitizer: a report fails the run as it stands; a test that failed only
# an assertion (these run beside the AddressSanitizer build, and some wait on
# real time) runs once more alone below, as the main tests do.
TSAN_FAILED="$TSAN_DIR/failed-tests.txt"
: >"$TSAN_FAILED"
TSAN_REPORTS="$TSAN_DIR/sanitizer-reports.txt"
: >"$TSAN_REPORTS"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp"
rm -f "$TSAN_DIR/skipped-tests.txt" "$TSAN_DIR/skipped-again.txt" "$TSAN_DIR/failed-again.txt"
TAVREL_SKIPPED_LOG="$TSAN_DIR/skipped-tests.txt" run_tests "$TSAN_DIR" "$TSAN_FAILED" -j "$JOBS" -L tsan -E "_NOT_BUILT" || TSAN_RC=1
test_outputs sanitizer "$TSAN_DIR/Testing/Temporary/LastTest.log" >"$TSAN_REPORTS"
grep -vxFf "$TSAN_REPORTS" "$TSAN_FAILED" | grep -vE "$FUZZ_TESTS" >"$TSAN_FAILED.retry" || true
grep -xFf "$TSAN_REPORTS" "$TSAN_FAILED" | grep . >/dev/null && TSAN_RC=1
grep -E "$FUZZ_TESTS" "$TSAN_FAILED" >>"$FUZZ_FAILED" && TSAN_RC=1
no_jack_tests "$TSAN_DIR/skipped-tests.txt" >>"$TSAN_FAILED.retry"
no_jack_reasons "$TSAN_DIR/skipped-tests.txt" >>"$FIRST_FAILURES"
sort -u -o "$TSAN_FAILED.retry" "$TSAN_FAILED.retry"

echo "Esperando o build com AddressSanitizer..."
wait_for_build "$ASAN_BUILT"

# Many of these tests wait on windows, servers and real time, and run eight at
# a time beside compilers. A test that failed there runs once more, alone, once
# the sanitizer builds are done (so no compiler competes with it either): it
# fails the run only if it fails again. Its first failure stays above, and
# its name and first failure are printed at the end.
TAVREL_SKIPPED_LOG="$BUILD_DIR/skipped-again.txt" \
  run_again_alone "$BUILD_DIR" "$FAILED_TESTS.retry" "testes principais que falharam ou não tiveram servidor JACK" || MAIN_RC=8
TAVREL_SKIPPED_LOG="$TSAN_DIR/skipped-again.txt" \
  run_again_alone "$TSAN_DIR" "$TSAN_FAILED.retry" "testes com ThreadSanitizer que falharam sem relato do sanitizador ou não tiveram servidor JACK" || {
  TSAN_RC=1
  test_outputs sanitizer "$TSAN_DIR/Testing/Temporary/LastTest.log" >>"$TSAN_REPORTS"
}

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
export TAVREL_SKIPPED_LOG="$ASAN_LOGS/skipped-tests.txt"
# asan_run <binary> [log suffix]: runs it, its output to the screen and to its
# log; 0 when it passed or skipped everything.
asan_run() {
  local log="$ASAN_LOGS/$(basename "$1")${2:-}.log" rc
  (cd "$(dirname "$1")" && timeout 1800 "$1" --gtest_brief=1) </dev/null >"$log" 2>&1
  rc=$?
  cat "$log"
  [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ]
}
export -f asan_run
# asan_first_failures <binary>: its failed tests and the first lines of the
# first failure, from its first run's log.
asan_first_failures() {
  local log="$ASAN_LOGS/$(basename "$1").log"
  echo "  $(basename "$1") (falharam: $(grep -oE '^\[  FAILED  \] [^ ]+' "$log" | cut -c14- | sort -u | paste -sd' '))"
  grep -m1 -A5 -E ': Failure$' "$log" | sed 's/^/      /' || tail -n 3 "$log" | sed 's/^/      /'
}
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
    asan_first_failures "$binary" >>"$FIRST_FAILURES"
    asan_run "$binary" .again || { echo "FAILED under AddressSanitizer/UndefinedBehaviorSanitizer: $binary" >&2; ASAN_RC=1; }
  done <"$ASAN_LOGS/again.txt"
fi

echo "Esperando o build dos benchmarks..."
wait "$SAN_PID" || sanitizer_build_failed

# The summary: what ran again and how it first failed, what did not run and
# why, and then what failed for good.
echo
echo "===== Resumo dos testes ====="
if [ -s "$FIRST_FAILURES" ]; then
  echo "Testes que falharam ou não rodaram na primeira vez (repetidos sozinhos, exceto fuzzing e relatos de sanitizador), com a primeira falha de cada um:"
  cat "$FIRST_FAILURES"
fi
# stage_skips <label> <first run's log> <names run again> <their log>: each
# test that did not run in that stage, with its reason: a test run again alone
# counts as that run went.
stage_skips() {
  touch "$2" "$3" "$4"
  awk -F'\t' -v stage="$1" 'FILENAME == ARGV[1] { again[$0] = 1; next }
    FILENAME == ARGV[2] && ($1 in again) { next }
    !(($1, $2) in seen) { seen[$1, $2] = 1; print $1 " (" stage ")\t" $2 }' "$3" "$2" "$4"
}
{
  stage_skips principal "$SKIPPED_LOG" "$FAILED_TESTS.retry" "$BUILD_DIR/skipped-again.txt"
  stage_skips ThreadSanitizer "$TSAN_DIR/skipped-tests.txt" "$TSAN_FAILED.retry" "$TSAN_DIR/skipped-again.txt"
  stage_skips AddressSanitizer "$ASAN_LOGS/skipped-tests.txt" /dev/null /dev/null
} >"$BUILD_DIR/skipped-summary.txt"
if grep -qF "$NO_JACK_MARK" "$BUILD_DIR/skipped-summary.txt"; then
  echo "NÃO RODARAM por não conseguirem iniciar o próprio servidor JACK, nem repetidos sozinhos (não é falha do programa; rode-os de novo numa máquina sem outros servidores JACK):"
  grep -F "$NO_JACK_MARK" "$BUILD_DIR/skipped-summary.txt" | sed 's/^/  /; s/\t/: /'
fi
if grep -qvF "$NO_JACK_MARK" "$BUILD_DIR/skipped-summary.txt"; then
  echo "Testes que se pularam (motivo de cada um):"
  grep -vF "$NO_JACK_MARK" "$BUILD_DIR/skipped-summary.txt" | sed 's/^/  /; s/\t/: /'
fi
status=0
if [ -s "$FUZZ_FAILED" ]; then
  echo "Um teste de fuzzing achou uma falha num leitor (a entrada está na saída do teste, acima; não se repete):" >&2
  sed 's/^/  /' "$FUZZ_FAILED" >&2
  status=1
fi
if [ "$TSAN_RC" -ne 0 ]; then
  echo "Houve testes que falharam com ThreadSanitizer (veja acima):" >&2
  cat "$TSAN_REPORTS" "$TSAN_DIR/failed-again.txt" 2>/dev/null | sort -u | sed 's/^/  /' >&2
  status=1
fi
if [ "$MAIN_RC" -ne 0 ]; then
  echo "Houve testes que falharam, também quando repetidos sozinhos (veja acima):" >&2
  sed 's/^/  /' "$BUILD_DIR/failed-again.txt" >&2 2>/dev/null || true
  [ "$status" -ne 0 ] || status="$MAIN_RC"
fi
if [ "$ASAN_RC" -ne 0 ]; then
  echo "Houve binários que falharam com AddressSanitizer/UndefinedBehaviorSanitizer (veja acima)." >&2
  status=1
fi
exit "$status"
