#!/usr/bin/env bash
# Installs what is missing, builds the program and starts TavrelDAW. Without a
# display it runs under Xvfb; without a sound card it starts JACK's dummy
# driver so the audio graph runs.
#
# Ctrl+C, or a stop signal sent to this script, goes to the program alone (the
# X server and JACK started here run in sessions of their own): the program
# quits the normal way, saving the setup, and only after it has ended does the
# script stop the servers it started.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
configure
build TavrelDAW

services=()
app_pid=""
stop_services() {
  # Newest first: the X server before JACK.
  local i
  for ((i = ${#services[@]} - 1; i >= 0; i--)); do
    kill "${services[i]}" 2>/dev/null || true
    wait "${services[i]}" 2>/dev/null || true
  done
}
cleanup() {
  # The script itself was stopped before the program ended.
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_services
}
trap cleanup EXIT

if [ ! -d /dev/snd ] || ! ls /dev/snd/pcm* >/dev/null 2>&1; then
  if ! jack_lsp >/dev/null 2>&1; then
    echo "Sem placa de som: iniciando o JACK com o driver dummy"
    JACK_NO_AUDIO_RESERVATION=1 setsid jackd -d dummy -r 48000 -p 128 >/dev/null 2>&1 &
    services+=($!)
    sleep 2
  fi
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "Sem tela: iniciando sob Xvfb"
  # Xvfb picks a free display itself and writes its number once it accepts
  # connections.
  displayfile="$(mktemp)"
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  services+=($!)
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
  done
  display="$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  if [ -z "$display" ]; then
    echo "Não foi possível iniciar o Xvfb" >&2
    exit 1
  fi
  export DISPLAY=":$display"
fi

# The program runs in a process group of its own, so a Ctrl+C in the terminal
# reaches only this script, which passes it on and waits for the quit.
forward() { [ -n "$app_pid" ] && kill -"$1" "$app_pid" 2>/dev/null || true; }
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward HUP' HUP
set -m
"$BUILD_DIR/app/TavrelDAW" "$@" &
app_pid=$!
set +m
status=0
while :; do
  # A forwarded signal interrupts the wait; keep waiting until the program ends.
  wait "$app_pid" && status=0 || status=$?
  kill -0 "$app_pid" 2>/dev/null || break
done
app_pid=""
exit "$status"
