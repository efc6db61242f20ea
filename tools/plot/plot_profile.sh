#!/usr/bin/env bash
# Draws one profile written by vitalys as a PNG: every parameter of its series file over time in
# minutes, with the profile's events as labelled vertical marks.
# Usage: tools/plot/plot_profile.sh SERIES EVENTS OUT.png
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 SERIES EVENTS OUT.png" >&2
  exit 1
fi
for f in "$1" "$2"; do
  if [ ! -r "$f" ]; then
    echo "ERROR: cannot read $f" >&2
    exit 2
  fi
done
command -v gnuplot >/dev/null || { echo "ERROR: gnuplot is not installed (scripts/install-deps.sh)" >&2; exit 2; }

# The parameters: the names of the series header after Time.
IFS= read -r header <"$1" || true
header=${header%$'\r'}
parameters=$(tr ',' ' ' <<<"${header#Time,}")

here=$(cd "$(dirname "$0")" && pwd)
gnuplot -c "$here/plot_profile.gp" "$1" "$2" "$3" "$(basename "$1")" "$parameters"
