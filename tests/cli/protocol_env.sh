#!/usr/bin/env bash
# VITALYS_PROTOCOL end to end: a protocol file that cannot be used stops vitalys before any profile,
# with the file and the member named on standard error and status 2; an empty value is the default.
#   protocol_env.sh VITALYS FIXTURE_DIR HERNIA_PROTOCOL
set -uo pipefail
vitalys=$1 fixture=$2 hernia=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1

sed 's/"dressing_id": "panse01",//' "$hernia" >missing.json
sed 's/"index": 32, "id": "mppro01"/"index": 39, "id": "mppro01"/' "$hernia" >outside.json
# file | expected first line of standard error
cases=(
  "missing.json|ERROR: protocol file \"missing.json\": member \"maintenance.dressing_id\": is missing"
  "outside.json|ERROR: protocol file \"outside.json\": member \"landmarks[6].index\": 39 is outside the reference time line (indices 0 to 38)"
  "absent.json|ERROR: protocol file \"absent.json\": cannot be read"
)
for case in "${cases[@]}"; do
  file=${case%%|*} expected=${case#*|}
  rm -rf out && mkdir out
  VITALYS_SEED=1 VITALYS_PROTOCOL=$file "$vitalys" no_sequence.bin "$fixture/intervals.txt" db/ 60 out/ 1 \
    >stdout 2>stderr
  status=$?
  [ "$status" -eq 2 ] || fail "$file: status $status, not 2"
  [ "$(head -1 stderr)" = "$expected" ] || fail "$file: stderr \"$(head -1 stderr)\""
  [ ! -s stdout ] || fail "$file: something was written on standard output"
  [ -z "$(ls out)" ] || fail "$file: a profile was written"
done

# An empty value is no protocol: the run goes on to the sequence (absent here).
VITALYS_SEED=1 VITALYS_PROTOCOL= "$vitalys" no_sequence.bin "$fixture/intervals.txt" db/ 60 out/ 1 >stdout 2>stderr
grep -q "protocol" stderr && fail "an empty VITALYS_PROTOCOL was read as a file: $(cat stderr)"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "every unusable protocol file stops vitalys before any profile"
