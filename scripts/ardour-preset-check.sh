#!/usr/bin/env bash
# Loads presets of the TavrelDAW VST3 in Debian's Ardour 7 (a third-party host)
# with the plug-in's editor open, the way a user does it: double-click on the
# plug-in in the mixer, then pick a preset from the host's own preset menu.
# Hosts hold their own locks around a preset load, so an instrument that calls
# the host back inside the load freezes the host's window for good; this check
# catches that, and also lists which parameters Ardour leaves unautomatable.
#
# Not part of scripts/test.sh: it needs Ardour (`apt-get install ardour xdotool
# imagemagick`), and it drives the host's window by pointer positions that hold
# for Ardour 7.3 with a fresh configuration on a 1600x1000 screen.
#
# Usage: scripts/ardour-preset-check.sh [bundle] [output folder]
#   bundle         the built TavrelDAW.vst3 (default: $TAVREL_BUILD_DIR or build/, vst3/TavrelDAW.vst3)
#   output folder  screenshots, logs and, on a freeze, the host's backtraces
#                  (default: a new folder under /tmp)
# Exit: 0 passed, 1 failed (freeze or wrong preset), 77 a needed tool is missing.
# Everything runs under a private HOME, X display and JACK server; only the
# processes this script starts are ended, by their ids.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAVREL_BUILD_DIR:-$ROOT/build}"
BUNDLE="$(realpath -m "${1:-$BUILD_DIR/vst3/TavrelDAW.vst3}")"
OUT="${2:-$(mktemp -d /tmp/ardour-preset-check.XXXXXX)}"
mkdir -p "$OUT"
OUT="$(realpath "$OUT")"

for tool in ardour ardour7-lua Xvfb jackd jack_wait xdotool import gdb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: falta $tool (apt-get install ardour xdotool imagemagick gdb xvfb jackd2)" >&2
    exit 77
  fi
done
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$SCANNER" ] || { echo "SKIP: falta $SCANNER" >&2; exit 77; }
[ -f "$BUNDLE/Contents/x86_64-linux/TavrelDAW.so" ] || { echo "FALHA: bundle não encontrado: $BUNDLE" >&2; exit 1; }

WORK="$(mktemp -d /tmp/ardour-preset-home.XXXXXX)"
export HOME="$WORK/home"
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7"
ln -s "$BUNDLE" "$HOME/.vst3/TavrelDAW.vst3"
SESSION_DIR="$WORK/sessao"
SESSION_FILE="$SESSION_DIR/sessao.ardour"

XVFB_PID="" JACK_PID="" ARDOUR_PID=""
cleanup() {
  for pid in "$ARDOUR_PID" "$JACK_PID" "$XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

log() { echo "[$(date -u +%H:%M:%S)] $*" | tee -a "$OUT/check.log"; }
fail() {
  log "FALHA: $*"
  exit 1
}
shot() { import -display "$DISPLAY" -window root "$OUT/$1.png" 2>/dev/null; log "captura: $OUT/$1.png"; }

# Waits (with a deadline) until the command succeeds.
wait_until() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# A private display (the server picks a free number) and a JACK server of our own.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" >"$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_until 20 grep -q '[0-9]' "$WORK/display" || fail "o Xvfb não subiu (ver $OUT/xvfb.log)"
export DISPLAY=":$(tr -dc '0-9' <"$WORK/display")"
wait_until 20 xdotool getdisplaygeometry || fail "o Xvfb não abriu $DISPLAY"

export JACK_DEFAULT_SERVER="ardour-check-$$" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$OUT/jackd.log" 2>&1 &
JACK_PID=$!
jack_running() { [ "$(jack_wait -c 2>/dev/null)" = "running" ]; }
wait_until 30 jack_running || fail "o servidor JACK $JACK_DEFAULT_SERVER não subiu (ver $OUT/jackd.log)"

# Ardour's own settings: JACK as the engine, no first-run questions.
cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="discover-plugins-on-start" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="0" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
cat >"$HOME/.config/ardour7/instant.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
</instant>
EOF
touch "$HOME/.config/ardour7/.a7"

log "bundle: $BUNDLE; capturas e registros em $OUT"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$SCANNER" -f "$HOME/.vst3/TavrelDAW.vst3" >"$OUT/scan.log" 2>&1 ||
  fail "o scanner do Ardour não leu o plug-in (ver $OUT/scan.log)"

# The session, two presets that differ in the master volume, and the
# parameter list as Ardour numbers it.
cat >"$WORK/prepare.lua" <<EOF
AudioEngine:set_backend("JACK", "", "")
assert(AudioEngine:start(false) == 0, "engine")
create_session("$SESSION_DIR", "sessao", 48000)
local info = ARDOUR.LuaAPI.new_plugin_info("TavrelDAW", ARDOUR.PluginType.VST3)
assert(not info:isnil(), "TavrelDAW not found")
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Tavrel",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local proc = tracks:front():nth_plugin(0)
local plugin = proc:to_insert():plugin(0)
local volume = -1
for i = 0, plugin:parameter_count() - 1 do
  local label = plugin:parameter_label(i)
  print(string.format("PARAM %d %s", i, label))
  if label == "Volume geral" then volume = i end
end
assert(volume >= 0, "no 'Volume geral'")
print("VOLUME " .. volume)
for _, p in ipairs({ { "Forte", 0.9 }, { "Suave", 0.2 } }) do
  ARDOUR.LuaAPI.set_processor_param(proc, volume, p[2])
  ARDOUR.LuaAPI.usleep(500000)
  assert(plugin:save_preset(p[1]).valid, "save " .. p[1])
end
Session:save_state("", false, false, false, false, false)
close_session()
EOF
# Ardour's Lua session at times loses its JACK connection while it names its
# ports (the server logs "Unknown request"); the engine then stops, the values
# never reach the plug-in and both presets come out alike. Such a try is made again.
PRESETS="$HOME/.vst3/presets/TavrelDAW/TavrelDAW"
prepared=""
for attempt in 1 2 3; do
  rm -rf "$SESSION_DIR" "$PRESETS"
  timeout 120 ardour7-lua "$WORK/prepare.lua" >"$OUT/prepare-$attempt.log" 2>&1
  if [ -f "$SESSION_FILE" ] && [ -f "$PRESETS/Forte.vstpreset" ] && [ -f "$PRESETS/Suave.vstpreset" ] &&
    ! grep -q "JACK HALTED\|JackSocketClientChannel read fail" "$OUT/prepare-$attempt.log" &&
    ! cmp -s "$PRESETS/Forte.vstpreset" "$PRESETS/Suave.vstpreset"; then
    prepared="$OUT/prepare-$attempt.log"
    break
  fi
  log "preparo $attempt não serviu (ver $OUT/prepare-$attempt.log)"
done
[ -n "$prepared" ] || fail "a sessão e dois presets diferentes não foram criados"
VOLUME_PARAM="$(sed -n 's/^VOLUME //p' "$prepared")"
[ -n "$VOLUME_PARAM" ] || fail "sem o parâmetro Volume geral (ver $prepared)"
ls -l "$PRESETS" >>"$OUT/check.log"

# Which plug-in parameters Ardour will not automate (its limit is 512).
grep -o '<Controllable name="[^"]*" id="[0-9]*" flags="[^"]*" value="[^"]*" parameter="[0-9]*"/>' "$SESSION_FILE" |
  sed -n 's/.*name="\([^"]*\)".*flags="\([^"]*\)".*parameter="\([0-9]*\)".*/\3\t\2\t\1/p' |
  sort -n >"$OUT/parameters.tsv"
log "parâmetros sem automação no Ardour: $(awk -F'\t' '$2 ~ /NotAutomatable/ {printf "%s ", $1}' "$OUT/parameters.tsv")"
awk -F'\t' '$2 ~ /NotAutomatable/' "$OUT/parameters.tsv" | tee -a "$OUT/check.log"

volume_saved() {
  grep -o "<Controllable name=\"Volume geral\"[^>]*parameter=\"$VOLUME_PARAM\"/>" "$SESSION_FILE" |
    sed -n 's/.*value="\([^"]*\)".*/\1/p' | head -1
}

backtraces_and_fail() {
  shot "congelado-$1"
  gdb -p "$ARDOUR_PID" -batch -ex 'thread apply all bt' >"$OUT/backtrace-$1.txt" 2>&1
  log "backtraces: $OUT/backtrace-$1.txt"
  # The host's GUI thread: where it waits and whether our module is under it.
  awk '/^Thread 1 /,0' "$OUT/backtrace-$1.txt" | head -8 | cut -c1-160 | tee -a "$OUT/check.log"
  fail "o Ardour não respondeu: $2"
}

# Saves the session through the host's menu and waits for the file to change.
save_session() {
  local step="$1"
  local before
  before="$(stat -c %y "$SESSION_FILE")"
  xdotool mousemove 29 12 click 1
  sleep 0.7
  xdotool mousemove 40 112 click 1
  if ! wait_until 30 sh -c "[ \"\$(stat -c %y '$SESSION_FILE')\" != '$before' ]"; then
    backtraces_and_fail "$step" "a sessão não foi salva em 30 s"
  fi
}

log "abrindo o Ardour em $DISPLAY (JACK $JACK_DEFAULT_SERVER)"
ardour "$SESSION_FILE" >"$OUT/ardour.log" 2>&1 &
ARDOUR_PID=$!
wait_until 120 xdotool search --onlyvisible --name "^sessao - Ardour" || { shot "01-abertura"; fail "a janela do Ardour não abriu"; }
sleep 3
shot "01-editor"
MAIN="$(xdotool search --onlyvisible --name '^sessao - Ardour' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
# The mixer ("Mix", at the right of the toolbar).
xdotool mousemove $((X + WIDTH - 22)) 73 click 1
sleep 2
shot "02-mixer"
# Double-click on the plug-in in the MIDI track's strip opens its editor.
xdotool mousemove 331 187 click --repeat 2 --delay 80 1
wait_until 30 xdotool search --onlyvisible --name "TavrelDAW \(by TavrelDAW\)" || { shot "03-editor-do-plugin"; fail "o editor do plug-in não abriu"; }
PLUGIN_WIN="$(xdotool search --onlyvisible --name 'TavrelDAW \(by TavrelDAW\)' | head -1)"
sleep 3
xdotool windowmove "$PLUGIN_WIN" 250 330
sleep 1
shot "03-editor-do-plugin"

# Picks a preset from the host's preset menu above the plug-in's editor
# with the arrow keys (the menu opens on the preset loaded last) and checks in the saved session that the
# plug-in's master volume took the preset's value.
step=4
load_preset() {
  local key="$1" name="$2" expected="$3"
  eval "$(xdotool getwindowgeometry --shell "$PLUGIN_WIN")"
  xdotool mousemove $((X + 1031)) $((Y + 16)) click 1
  sleep 1
  shot "$(printf '%02d' $step)-menu-$name"
  xdotool key "$key" Return
  sleep 2
  shot "$(printf '%02d' $((step + 1)))-carregado-$name"
  save_session "$name"
  local value
  value="$(volume_saved)"
  log "preset $name: Volume geral salvo = $value (esperado $expected)"
  grep -q "last-preset-label=\"$name\"" "$SESSION_FILE" || fail "o Ardour não registrou o preset $name"
  awk -v v="$value" -v e="$expected" 'BEGIN { exit !(v != "" && (v - e) < 0.01 && (e - v) < 0.01) }' ||
    fail "o preset $name não chegou ao plug-in"
  step=$((step + 2))
}

load_preset Down Forte 0.9
load_preset Down Suave 0.2
load_preset Up Forte 0.9
shot "99-final"
log "OK: três presets carregados com o editor aberto; o Ardour redesenhou e salvou a sessão a cada um"
exit 0
