#!/usr/bin/env bash
# Speed, memory and size of cohort against vitalys on the sample data.
#
#   bench/cohort.sh [BUILD_DIR]      (default: build/, made by scripts/build.sh)
#
# Environment: SIZES (default "10x100 100x100": surgeries x profiles per surgery), PERIODS (default
# "30 360"), JOBS (default "1 2").
#
# For every period and size: vitalys simulating the same number of profiles (one surgery drawn with
# ordalys, seed 1, console output thrown away, one events and one series file per profile), then
# cohort generate with each number of workers (long layout, one part per 100 surgeries, --quiet).
# One row per run: wall and CPU time (user + system, workers included), profiles per second of wall
# time and of CPU time (the latter is what a busy machine does not distort), peak resident memory of the largest process (for cohort:
# the parent or any worker), output bytes per profile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sizes=${SIZES:-10x100 100x100}
periods=${PERIODS:-30 360}
jobs_list=${JOBS:-1 2}
data="$root/data/hernia"
db="$build/data/hernia"

for program in "$build/generator/ordalys" "$build/simulator/vitalys" "$build/cohort/cohort"; do
  if [ ! -x "$program" ]; then
    echo "ERROR: $program is missing; build first (scripts/build.sh)" >&2
    exit 2
  fi
done
[ -x /usr/bin/time ] || { echo "ERROR: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$db/descriptors" "$work/descriptors"
(cd "$work" && ORDALYS_SEED=1 "$build/generator/ordalys" "$data/grammar.json" "$data/patient.txt" \
   "$db/drugs" "$db/gestures" >ordalys.log) || true
[ -s "$work/event_sequence.bin" ] || { echo "ERROR: ordalys did not export the sequence" >&2; exit 2; }

# run NAME PROFILES COMMAND...: one row.
run() {
  local name=$1 profiles=$2 out=$3
  shift 3
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  end=$(date +%s.%N)
  local rss_kb out_bytes cpu
  rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {t += $2} END {print t}' "$work/time.txt")
  out_bytes=$(du -sb "$out" | cut -f1)
  awk -v name="$name" -v p="$period" -v n="$profiles" -v s="$start" -v e="$end" -v r="$rss_kb" -v o="$out_bytes" -v c="$cpu" \
    'BEGIN { w = e - s; printf "%-18s %-7s %-9s %-8.2f %-8.2f %-12.0f %-14.0f %-12.1f %.0f\n", name, p, n, w, c, n / w, n / c, r / 1024, o / n }'
}

echo "cohort and vitalys on data/hernia ($(nproc) cores, $(uname -m))"
printf '%-18s %-7s %-9s %-8s %-8s %-12s %-14s %-12s %s\n' program period profiles wall_s cpu_s profiles/s profiles/cpu_s peak_rss_MB bytes/profile
for period in $periods; do
  for size in $sizes; do
    surgeries=${size%x*} per_surgery=${size#*x}
    n=$((surgeries * per_surgery))
    rm -rf "$work/v" && mkdir -p "$work/v"
    run vitalys "$n" "$work/v" env VITALYS_SEED=1 "$build/simulator/vitalys" "$work/event_sequence.bin" \
      "$data/intervals.txt" "$db/drugs/" "$period" "$work/v/" "$n"
    for jobs in $jobs_list; do
      rm -rf "$work/c"
      run "cohort -j$jobs ${size}" "$n" "$work/c" "$build/cohort/cohort" generate --out "$work/c" --quiet \
        --surgeries "$surgeries" --profiles "$per_surgery" --period "$period" --jobs "$jobs"
    done
  done
done
