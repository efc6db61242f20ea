#!/usr/bin/env bash
# The clinician layer (--clinician) in a data set of the sample policy: the same bytes at any --jobs,
# in shards and after a resume; the events it gives itself taken off the events rows and its own in
# their place, with their source; nothing to its sample, inside its phase; and its refusals.
#
#   clinician_layer.sh COHORT DATA_DIR DATABASE_DIR POLICY
set -uo pipefail
cohort=$1 data=$2 db=$3 policy=$4
. "$(dirname "$0")/../support/data_set_checks.sh"

small=(--surgeries 12 --profiles 5 --block 4 --period 60 --seed 11 --quiet
       --grammar "$data/grammar.json" --patient "$data/patient.txt" --intervals "$data/intervals.txt"
       --protocol "$data/protocol.json" --drugs "$db/drugs" --gestures "$db/gestures" --descriptors "$db/descriptors")
layer=(--clinician "$policy")

gen "$work/plain" "${small[@]}" --jobs 2
same_every_way task-0.clinician_actions 2 "${small[@]}" "${layer[@]}"

python3 - "$work/plain" "$work/ref" <<'CHECK' || fail "the clinician layer's events, series or actions"
import csv, gzip, io, sys
plain, layer = sys.argv[1:3]
def rows(folder, part, table):
    path = f"{folder}/{part}/{table}"
    data = gzip.open(path, "rt").read() if table.endswith(".gz") else open(path).read()
    return list(csv.reader(io.StringIO(data)))
def by_profile(table_rows):
    out = {}
    for r in table_rows[1:]:
        out.setdefault((int(r[0]), int(r[1])), []).append(r)
    return out
# The policy gives ephedrine, the relaxants' re-doses and the reversal itself: the grammar's ephedrine
# and neostigmine and the scheduled re-doses (every relaxant row after a profile's first) leave the
# events rows.
replaced = {"Ephedrine", "Atracurium", "Cisatracurium"}
given_whole = {"Ephedrine", "Neostigmine"}
acted = vents = 0
for part in ("part-00000", "part-00001", "part-00002"):
    for table in ("surgeries.csv", "profiles.csv"):
        assert rows(plain, part, table) == rows(layer, part, table), (part, table)
    before, after = by_profile(rows(plain, part, "events.csv.gz")), by_profile(rows(layer, part, "events.csv.gz"))
    series_before, series_after = by_profile(rows(plain, part, "series.csv.gz")), by_profile(rows(layer, part, "series.csv.gz"))
    header = rows(layer, part, "series.csv.gz")[0]
    actions = by_profile(rows(layer, part, "clinician_actions.csv"))
    assert rows(layer, part, "clinician_actions.csv")[0] == "surgery,profile,rule,parameter,value,fired,placed,event".split(",")
    assert rows(layer, part, "events.csv.gz")[0] == "surgery,profile,Time,Event,source".split(",")
    for key, events in before.items():
        seen, kept, dropped = set(), [], []
        for r in events:
            if r[3] in given_whole or (r[3] in replaced and r[3] in seen):
                dropped.append(int(r[2]))
            else:
                kept.append(r)
            seen.add(r[3])
        # The scheduled rows are those left; the clinician's events sit among them in time order, each
        # after the rows already at its time.
        assert [r[:4] for r in after[key] if r[4] == "scheduled"] == kept, key
        times = [int(r[2]) for r in after[key]]
        assert times == sorted(times), key
        for previous, r in zip(after[key], after[key][1:]):
            assert not (r[4] == "scheduled" and previous[4] == "clinician" and r[2] == previous[2]), (key, r)
        given = [(int(r[2]), r[3]) for r in after[key] if r[4] == "clinician"]
        names = {"ADG-epheb01": "Ephedrine", "ADG-cisab01": "Cisatracurium", "ADG-atrab01": "Atracurium",
                 "ADG-neos01": "Neostigmine", "AGE-vent01": "Ventilator change: respiratory rate raised"}
        assert sorted(given) == sorted((int(a[6]), names[a[7]]) for a in actions.get(key, [])), key
        assert {r[4] for r in after[key]} <= {"scheduled", "clinician"}, key
        first_time = {}
        for r in kept:
            first_time.setdefault(r[3], int(r[2]))
        mine = actions.get(key, [])
        for a in mine:
            fired, placed = int(a[5]), int(a[6])
            row = next(r for r in series_after[key] if int(r[2]) == fired)
            assert row[header.index(a[3])] == a[4], (key, a, row)   # the value that fired it
            assert fired <= placed <= int(kept[-1][2]), (key, a)
            if a[7] in ("ADG-cisab01", "ADG-atrab01"):
                assert placed < first_time["Closure"], (key, a)
            elif a[7] == "ADG-neos01":
                assert first_time["Closure"] <= fired and placed < first_time["Extubation"], (key, a)
            elif a[7] == "AGE-vent01":
                # The ventilator's rate, raised on a high end-tidal CO2 under the pneumoperitoneum only.
                assert float(a[4]) > 42 and first_time["Pneumoperitoneum insufflation"] <= fired, (key, a)
                assert placed < first_time["Exsufflation"], (key, a)
                vents += 1
            else:
                assert a[7] == "ADG-epheb01" and placed < first_time["Extubation"], (key, a)
        # Before the first event taken off or given, the series is the one without the layer.
        change = min(dropped + [int(a[6]) for a in mine], default=None)
        same_rows = [r for r in series_before[key] if change is None or int(r[2]) < change]
        assert series_after[key][:len(same_rows)] == same_rows, key
        if change is None:
            assert series_after[key] == series_before[key], key
        acted += bool(mine)
assert acted > 0 and vents > 0, (acted, vents)
CHECK

# With the monitor, the rules read its display, drawn sample by sample as the series goes out (else once
# the profile is done): a policy that never acts leaves every table of the monitor, and the series, as
# the monitor alone makes them.
python3 -c "import json, sys
p = json.load(open(sys.argv[1])); p['replaces'] = []; p['rules'] = p['rules'][:1]
p['rules'][0].update({'below': [-1000, -1000]}); p['rules'][0].pop('group'); p['rules'][0].pop('weight')
json.dump(p, open(sys.argv[2], 'w'))" "$policy" "$work/never.json" || fail "could not write a policy that never acts"
gen "$work/m" "${small[@]}" --jobs 2 --monitor "$data/../monitor.json"
gen "$work/mc" "${small[@]}" --jobs 2 --monitor "$data/../monitor.json" --clinician "$work/never.json"
for part in part-00000 part-00001 part-00002; do
  for table in monitor.csv.gz monitor_profiles.csv episodes.csv.gz series.csv.gz profiles.csv; do
    cmp -s "$work/m/$part/$table" "$work/mc/$part/$table" || fail "$part/$table differs with a clinician reading the monitor"
  done
  [ "$(cat "$work/mc/$part/clinician_actions.csv")" = "surgery,profile,rule,parameter,value,label,fired,placed,event" ] ||
    fail "$part: a policy that never acts acted"
done

# Its refusals: an event the databases do not hold, a gesture of its own shadowing one of theirs,
# another layout.
sed 's/"ADG-epheb01"/"ADG-nosuch01"/' "$policy" >"$work/bad.json"
"$cohort" generate --out "$work/bad" "${small[@]}" --clinician "$work/bad.json" 2>"$work/err.txt"
[ $? = 2 ] && grep -q "^ERROR: the clinician policy $work/bad.json: member \"rules\[0\].event\" is \"ADG-nosuch01\": cannot read archive .*nosuch01.bin" "$work/err.txt" ||
  fail "an event that the databases do not hold: $(cat "$work/err.txt")"
# A gesture of the policy's own cannot take the identifier of a file of the databases.
sed 's/vent01"/insta01"/g' "$policy" >"$work/shadow.json"
"$cohort" generate --out "$work/shadow" "${small[@]}" --clinician "$work/shadow.json" 2>"$work/err.txt"
[ $? = 2 ] && grep -q "^ERROR: the clinician policy $work/shadow.json: member \"rules\[[0-9]*\].event\" is \"AGE-insta01\", both a gesture of the policy and the file $db/gestures/insta01.bin of the databases" "$work/err.txt" ||
  fail "a gesture of the policy named as a file of the databases: $(cat "$work/err.txt")"
"$cohort" generate --out "$work/files" "${small[@]}" --layout files "${layer[@]}" 2>"$work/err.txt"
[ $? = 1 ] && grep -q "^ERROR: --clinician: the clinician's actions table is a table of the long layout" "$work/err.txt" ||
  fail "--layout files with the layer: $(cat "$work/err.txt")"

[ "$failures" = 0 ] || exit 1
echo "clinician layer: ok"
