#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (a whole number of seconds,
# default 60) on a copy of its seed corpus. Fails on a crash, a sanitizer report, or a unit
# slower than its target's bound (the picture target's: 3 s, as no picture may hold the
# window for more than a second; the others': 10 s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
# libFuzzer reads "1m" as 1 and 0 as "no limit"; neither is what was meant.
if [[ ! "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds == 0)); then
  echo "usage: scripts/fuzz.sh [SECONDS]: a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi
seconds=$((10#$seconds))
scripts/setup.sh test
source scripts/qt_runtime.sh
cmake --preset fuzz
cmake --build --preset fuzz

work="$root/build/fuzz/runs"
rm -rf "$work"
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
failed=()
for target in "$root"/build/fuzz/fuzz/fuzz_*; do
  [[ -f "$target" && -x "$target" ]] || continue  # not the autogen folders
  name=$(basename "$target")
  mkdir -p "$work/$name/corpus" "$work/$name/crashes"
  cp -r "$root/fuzz/corpus/$name/." "$work/$name/corpus/" 2>/dev/null || true
  unit_timeout=10
  [[ "$name" == fuzz_picture ]] && unit_timeout=3
  echo "== $name: ${seconds}s, units at most ${unit_timeout}s"
  if ! "$target" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2048 \
      -max_len=65536 \
      -artifact_prefix="$work/$name/crashes/" -print_final_stats=1 \
      "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$work/$name/log"
  else
    grep -E '^(Done|stat::number_of_executed_units|decoder messages seen)' "$work/$name/log" || true
    grep -E '^#[0-9]+.*DONE' "$work/$name/log" | tail -n 1 || true
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $work/<target>/crashes/)" >&2
  exit 1
fi
echo "Every fuzz target ran ${seconds}s without a finding."
