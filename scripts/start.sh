#!/usr/bin/env bash
# Installs what is missing, builds and starts TavrelDAW. Without a display it
# runs under Xvfb; without a sound card it starts JACK's dummy driver so the
# audio graph runs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
configure_and_build

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ ! -d /dev/snd ] || ! ls /dev/snd/pcm* >/dev/null 2>&1; then
  if ! jack_lsp >/dev/null 2>&1; then
    echo "Sem placa de som: iniciando o JACK com o driver dummy"
    JACK_NO_AUDIO_RESERVATION=1 jackd -d dummy -r 48000 -p 128 >/dev/null 2>&1 &
    pids+=($!)
    sleep 2
  fi
fi

app="$BUILD_DIR/app/TavrelDAW"
if [ -z "${DISPLAY:-}" ]; then
  echo "Sem tela: iniciando sob Xvfb"
  exec_cmd=(xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@")
else
  exec_cmd=("$app" "$@")
fi
"${exec_cmd[@]}"
