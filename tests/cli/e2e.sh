#!/usr/bin/env bash
# End-to-end run of both programs on the fixture data set, with pinned seeds: eventdb builds the
# databases, ordalys draws and exports a sequence, vitalys simulates two profiles at a 60 s period.
# The outputs must equal the committed expected files; the events files must also be sorted by time
# with no two equal consecutive times, start at 0, and follow the maintenance rules of the fixture's
# drugs, and each series must have one row per sample up to the last event.
#
#   e2e.sh ORDALYS VITALYS EVENTDB FIXTURE_DIR EXPECTED_DIR
#
# UPDATE_EXPECTED=1 writes the outputs into EXPECTED_DIR instead of comparing (after the same checks).
set -uo pipefail
ordalys=$(realpath "$1") vitalys=$(realpath "$2") eventdb=$(realpath "$3")
fixture=$(realpath "$4") expected=$(realpath "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ordalys_seed=1
vitalys_seed=1
prefix=parameters-FC-PAS-PAM-PAD

# 1. The databases. ordalys reads descriptors from descriptors/ in its working directory.
for source in drugs gestures descriptors; do
  target=db/$source
  [ "$source" = descriptors ] && target=descriptors
  "$eventdb" build "$fixture/$source.json" "$target" >/dev/null || fail "eventdb build $source.json"
done

# 2. ordalys: a run that exports ends with status 1.
ORDALYS_SEED=$ordalys_seed "$ordalys" "$fixture/grammar.json" "$fixture/patient.txt" db/drugs db/gestures \
  >ordalys.out 2>ordalys.err
status=$?
[ "$status" -eq 1 ] || fail "ordalys ended with status $status: $(head -3 ordalys.err)"
[ ! -s ordalys.err ] || fail "ordalys wrote on stderr: $(head -3 ordalys.err)"
[ "$(tail -1 ordalys.out)" = "Sequence check ok !" ] || fail "ordalys did not export: $(tail -3 ordalys.out)"

# 3. vitalys on the exported sequence.
mkdir out
VITALYS_SEED=$vitalys_seed "$vitalys" event_sequence.bin "$fixture/intervals.txt" db/drugs/ 60 out/ 2 \
  >vitalys.out 2>vitalys.err
status=$?
[ "$status" -eq 0 ] || fail "vitalys ended with status $status: $(head -3 vitalys.err)"
[ ! -s vitalys.err ] || fail "vitalys wrote on stderr: $(head -3 vitalys.err)"

# 4. What every events file and series file must show, whatever was drawn.
for i in 1 2; do
  events=out/${prefix}_events_$i.txt
  series=out/${prefix}_series_$i.txt
  problems=$(awk -F, '
    function at(name) { return (name in first) ? first[name] : -1 }
    NR == 1 { if ($0 != "Time,Event") print "header [" $0 "]"; next }
    { n++; time[n] = $1 + 0; name = substr($0, index($0, ",") + 1); count[name]++
      if (!(name in first)) first[name] = time[n]
      if (name == "Sufentanil") sufentanil[count[name]] = time[n] }
    END {
      if (time[1] != 0) print "first event at " time[1]
      for (k = 2; k <= n; k++) if (time[k] <= time[k - 1]) print "time " time[k] " after " time[k - 1]
      if (count["stop sevoflurane"] != 1 || first["stop sevoflurane"] != at("Dressing") + 30)
        print "stop sevoflurane not 30 s after the dressing"
      if (count["Sufentanil"] != 3 || sufentanil[2] != at("Skin incision") - 60 || sufentanil[3] != at("Dissection") + 300)
        print "Sufentanil not re-injected 60 s before the incision and 300 s after the dissection"
      if (count["Ephedrine"] < 3) print "Ephedrine given " count["Ephedrine"] " times"
      if (count["Propofol"] != 1) print "Propofol given " count["Propofol"] " times"
    }' "$events")
  [ -z "$problems" ] || fail "$events: $problems"
  last=$(tail -1 "$events" | cut -d, -f1)
  rows=$(awk -F, 'NR > 2 { n++; if ($1 != (n - 1) * 60) bad = 1 } END { print bad ? -1 : n }' "$series")
  [ "$(head -1 "$series")" = "Time,FC,PAS,PAM,PAD" ] && [ "$(sed -n 2p "$series" | cut -d, -f1)" = "-1" ] ||
    fail "$series: header or begin row"
  [ "$rows" -eq $((last / 60 + 1)) ] || fail "$series: $rows sample rows for a last event at $last s"
done

# 5. The outputs against the expected files.
outputs=(ordalys.out event_sequence.txt vitalys.out)
for i in 1 2; do outputs+=("out/${prefix}_events_$i.txt" "out/${prefix}_series_$i.txt"); done
if [ "${UPDATE_EXPECTED:-}" = 1 ]; then
  [ "$failures" -eq 0 ] || { echo "expected files not updated: $failures failure(s)"; exit 1; }
  mkdir -p "$expected"
  for file in "${outputs[@]}"; do cp "$file" "$expected/$(basename "$file")"; done
  echo "expected files written into $expected"
  exit 0
fi
for file in "${outputs[@]}"; do
  if ! cmp -s "$file" "$expected/$(basename "$file")"; then
    fail "$(basename "$file") differs from the expected file:"
    diff "$expected/$(basename "$file")" "$file" | head -10
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "end-to-end run equal to the expected files"
