#!/usr/bin/env bash
# fuzz-corpus.sh <fuzzer> <kept corpus folder> <seconds> [libFuzzer options...]
#
# A long run of one fuzzer of the fuzzers' build (scripts/common.sh
# build_fuzzers) from the corpus kept in the tree (and, with SEEDS naming a
# folder, the seeds there: the bounded runs leave theirs where
# TAVREL_FUZZ_SEEDS_OUT says), then the kept corpus
# replaced by the minimised merge of what it held and what the run found, so
# the bounded runs of the tests start where the long run ended. Options such
# as -max_len= and -dict= should be those of the fuzzer's bounded run. The run
# folder lives in TMPDIR (a memory-backed folder speeds up the readers that
# flush what they write). The run's last lines are printed; a crash stops the
# script before anything is merged, leaving the crashing input in the run
# folder.
set -euo pipefail
if [ "$#" -lt 3 ]; then
  echo "uso: $0 <fuzzer> <pasta do corpus> <segundos> [opcoes do libFuzzer...]" >&2
  exit 2
fi
fuzzer="$(realpath "$1")"
kept="$(realpath "$2")"
seconds="$3"
shift 3
mkdir -p "$kept"
work="$(mktemp -d "${TMPDIR:-/tmp}/fuzz-corpus.XXXXXX")"
mkdir "$work/found" "$work/merged"
cp -a "$kept/." "$work/found/"
if [ -n "${SEEDS:-}" ]; then
  cp -a "$SEEDS/." "$work/found/"
fi
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/found" >"$work/run.log" 2>&1 || {
  tail -n 60 "$work/run.log" >&2
  echo "A execucao longa falhou; a entrada que falhou ficou em $work" >&2
  exit 1
}
grep -E "^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units" "$work/run.log" || true
# The merge takes the run's input options only: with -fork= a merge would
# start fuzzing again (the run may fork, with -ignore_crashes=1, to go on past
# a known crash; a merge steps over crashing inputs by itself).
merge_options=()
for option in "$@"; do
  case "$option" in
    -fork=* | -ignore_crashes=* | -jobs=* | -workers=* | -artifact_prefix=*) ;;
    *) merge_options+=("$option") ;;
  esac
done
"$fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 "${merge_options[@]}" "$work/merged" "$work/found" >"$work/merge.log" 2>&1 || {
  tail -n 30 "$work/merge.log" >&2
  exit 1
}
grep -E "MERGE-OUTER: [0-9]+ new files" "$work/merge.log" || true
find "$kept" -maxdepth 1 -type f -delete
cp -a "$work/merged/." "$kept/"
rm -rf "$work"
echo "$(find "$kept" -maxdepth 1 -type f | wc -l) arquivos, $(cat "$kept"/* | wc -c) bytes em $kept"
