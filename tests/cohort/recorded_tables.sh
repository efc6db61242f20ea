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

recorded=(
  "surgeries.csv b4a6ea212df5ec614fa6312972aabec36c43af0c16fabe401bee2f5559125534"
  "profiles.csv d45eb28e43604a51a87d72a30d118b3acb334dad0339d512aa89dafb78f59f2b"
  "events.csv.gz dce307f8c5a485c68623856bb2f593d8c795f5b5e9829e629c2dc658d4f03ac8"
  "series.csv.gz 2e688c63d5e1ce4810a36a66ddcdb89d94a6e05b0ce6d096105540d6916c01fc"
)
for entry in "${recorded[@]}"; do
  table=${entry% *} expected=${entry#* }
  for part in "$work/set"/part-*; do
    if [[ $table == *.gz ]]; then zcat "$part/$table"; else cat "$part/$table"; fi
  done >"$work/$table.txt"
  got=$(sha256sum <"$work/$table.txt" | cut -c1-64)
  [ "$got" = "$expected" ] || fail "$table: SHA-256 $got, recorded $expected"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: the recorded tables"
