#!/usr/bin/env bash
# The tables of a data set made from a frozen copy of the sample inputs (fixture_recorded/: the hernia
# repair's sources as they stood when the hashes below were recorded, by the code of that time) keep
# their text: the SHA-256 of each table, decompressed, its parts concatenated in order, headers
# included. A change of the code that moves a byte of them is a change of the data sets of every user.
#
#   recorded_tables.sh COHORT EVENTDB FIXTURE_DIR
set -uo pipefail
cohort=$1 eventdb=$2 fixture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for database in drugs gestures descriptors; do
  "$eventdb" build "$fixture/$database.json" "$work/db/$database" >/dev/null || fail "eventdb build $database"
done
"$cohort" generate --out "$work/set" --surgeries 12 --profiles 4 --period 60 --seed 7 --block 5 --jobs 2 --quiet \
  --grammar "$fixture/grammar.json" --patient "$fixture/patient.txt" --intervals "$fixture/intervals.txt" \
  --drugs "$work/db/drugs" --gestures "$work/db/gestures" --descriptors "$work/db/descriptors" ||
  fail "cohort generate ended with status $?"

# check_recorded DIR "TABLE SHA256"...: each table's text (decompressed, its parts in order) has the
# recorded SHA-256.
check_recorded() {
  local dir=$1 entry table expected got
  shift
  for entry in "$@"; do
    table=${entry% *} expected=${entry#* }
    for part in "$dir"/part-*; do
      if [[ $table == *.gz ]]; then zcat "$part/$table"; else cat "$part/$table"; fi
    done >"$work/$table.txt"
    got=$(sha256sum <"$work/$table.txt" | cut -c1-64)
    [ "$got" = "$expected" ] || fail "$table: SHA-256 $got, recorded $expected"
  done
}

check_recorded "$work/set" \
  "surgeries.csv b4a6ea212df5ec614fa6312972aabec36c43af0c16fabe401bee2f5559125534" \
  "profiles.csv d45eb28e43604a51a87d72a30d118b3acb334dad0339d512aa89dafb78f59f2b" \
  "events.csv.gz dce307f8c5a485c68623856bb2f593d8c795f5b5e9829e629c2dc658d4f03ac8" \
  "series.csv.gz 2e688c63d5e1ce4810a36a66ddcdb89d94a6e05b0ce6d096105540d6916c01fc"

# The monitor's tables of the same data set under a frozen monitor file (fixture_recorded/monitor.json):
# their text pins the monitor stream's draws and their order; the core tables stay those above.
"$cohort" generate --out "$work/monitored" --surgeries 12 --profiles 4 --period 60 --seed 7 --block 5 --jobs 2 --quiet \
  --grammar "$fixture/grammar.json" --patient "$fixture/patient.txt" --intervals "$fixture/intervals.txt" \
  --drugs "$work/db/drugs" --gestures "$work/db/gestures" --descriptors "$work/db/descriptors" \
  --monitor "$fixture/monitor.json" || fail "cohort generate --monitor ended with status $?"
for part in "$work/set"/part-*; do
  for table in surgeries.csv profiles.csv events.csv.gz series.csv.gz; do
    cmp -s "$part/$table" "$work/monitored/$(basename "$part")/$table" || fail "$(basename "$part")/$table differs with --monitor"
  done
done
check_recorded "$work/monitored" \
  "monitor.csv.gz d601bb33362cf89c15ec3b6fdf5fb81c7aaa57707862df364e7fa00ea1539943" \
  "monitor_profiles.csv 4d80b273f6715b81e6ab72482d059ffe55bce2915e17e1bbac0d5db91a68b727" \
  "episodes.csv.gz 286b5a4fc1753e2c2148553960c571e4098426297eaa6477cf67dc38673d9521"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the recorded tables"
