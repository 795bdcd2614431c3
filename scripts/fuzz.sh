#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds, default 60) on a
# copy of its seed corpus. Fails on a crash, a hang or a sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
scripts/setup.sh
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
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$work/$name/crashes/" -print_final_stats=1 \
      "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    failed+=("$name")
    tail -n 40 "$work/$name/log"
  else
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$name/log" || true
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $work/<target>/crashes/)" >&2
  exit 1
fi
echo "Every fuzz target ran ${seconds}s without a finding."
