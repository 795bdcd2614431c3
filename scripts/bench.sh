#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program; prints the result table, keeps it
# in build/release/bench.md, and exits with status 1 when a row misses its goal or a program
# fails. Not part of CI: timings on a shared machine are too noisy to gate a merge on.
#
# Each program prints rows "| what | program | floor | ratio | goal |" whose last column is
# "met (<= G)", "MISSED (<= G)" or "no goal"; this script compares every ratio with its G itself.
# Only such rows reach the table; a program's header rows and other lines go to the log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh test
# Qt's private run-time folder, for the build (it runs the tests to list their cases) and the
# benchmarks alike; without one Qt warns on every start of a program.
source scripts/qt_runtime.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake --preset release -DVELM_BUILD_BENCH=ON
cmake --build --preset release

# The benchmark programs, one a line, each run from build/release/bin.
benchmarks=(
  velm_bench
  velm_bench_lists
)

out=build/release
table=$out/bench.md
log=$out/bench.log  # the programs' stderr (Qt's run-time messages among it), kept out of the table

failed=()
: >"$log"
{
  echo "| benchmark | program | floor | ratio | goal |"
  echo "|---|---|---|---|---|"
} | tee "$table"
for program in "${benchmarks[@]}"; do
  echo "== $program" >>"$log"
  if ! (cd "$out/bin" && "./$program") 2>>"$log" |
    awk -v logfile="$log" '/^\| benchmark \|/ || /^\|---/ { next }
                       /^\|/ { print; fflush(); next }
                       { print >>logfile }' | tee -a "$table"; then
    failed+=("$program")
  fi
done
echo "cores: $(nproc)" | tee -a "$table"

# A row with a ratio goal misses when its ratio is above the goal or is no measurement at all, or
# when its program says MISSED (it compares the unrounded ratio, which the table shows to two places);
# a row whose goal is not a ratio (a time or a size) misses when its program says MISSED.
misses=$(awk -F'|' '
  $6 ~ /\(<= [0-9.]+\)/ {
    match($6, /<= [0-9.]+/); goal = substr($6, RSTART + 3, RLENGTH - 3) + 0
    ratio = $5 + 0
    if (ratio <= 0 || ratio > goal || $6 ~ /MISSED/) { gsub(/^ +| +$/, "", $2); print "  missed: " $2 " (ratio " ratio ", goal <= " goal ")" }
    next
  }
  $6 ~ /MISSED/ { gsub(/^ +| +$/, "", $2); gsub(/^ +| +$/, "", $6); print "  missed: " $2 " (" $6 ")" }
  ' "$table")
status=0
if [[ -n $misses ]]; then
  echo "$misses"
  status=1
fi
for program in "${failed[@]}"; do
  echo "  failed: $program (its messages are in $log)"
  status=1
done
echo "the programs' other output: $log"
exit $status
