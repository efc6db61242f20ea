#!/usr/bin/env bash
# The tests' threshold layer (threshold_layer/: written only through the layer interface) in a data
# set: the same bytes at any --jobs, in shards and after a resume; its table; and the gesture it adds
# acts on the values from the sample after its crossing on, and on nothing before.
#
#   threshold_layer.sh COHORT_WITH_THRESHOLD_LAYER DATA_DIR DATABASE_DIR
#
# DATA_DIR holds the sample's grammar.json, patient.txt and intervals.txt, DATABASE_DIR its folders
# drugs, gestures and descriptors (the program is not where cohort finds them by default).
set -uo pipefail
cohort=$1 data=$2 db=$3
. "$(dirname "$0")/../support/data_set_checks.sh"

small=(--surgeries 6 --profiles 4 --block 2 --period 60 --seed 7 --quiet
       --grammar "$data/grammar.json" --patient "$data/patient.txt" --intervals "$data/intervals.txt"
       --drugs "$db/drugs" --gestures "$db/gestures" --descriptors "$db/descriptors")
echo "FC 95" >"$work/threshold.txt"
layer=(--threshold "$work/threshold.txt")

gen "$work/plain" "${small[@]}" --jobs 2
same_every_way task-0.crossings 3 "${small[@]}" "${layer[@]}"

# The table, and the values against the data set without the layer: the core tables other than the
# series are the same (an added event is not an events row); each profile's series rows are the
# same up to its crossing, and the heart rate is higher at the next sample.
python3 - "$work/plain" "$work/ref" <<'CHECK' || fail "the threshold layer's table or its effect on the values"
import csv, gzip, io, sys
plain, layer = sys.argv[1:3]
crossed = unchanged = 0
def rows(folder, part, table):
    path = f"{folder}/{part}/{table}"
    data = gzip.open(path, "rt").read() if table.endswith(".gz") else open(path).read()
    return list(csv.reader(io.StringIO(data)))
for part in ("part-00000", "part-00001", "part-00002"):
    for table in ("surgeries.csv", "profiles.csv", "events.csv.gz"):
        assert rows(plain, part, table) == rows(layer, part, table), (part, table)
    crossings = rows(layer, part, "crossings.csv")
    assert crossings[0] == ["crossing"] and len(crossings) == 1 + 2 * 4, crossings
    profiles = [(int(r[0]), int(r[1])) for r in rows(layer, part, "profiles.csv")[1:]]
    header = rows(plain, part, "series.csv.gz")[0]
    fc = header.index("FC")
    for (surgery, profile), (crossing,) in zip(profiles, crossings[1:]):
        crossing = int(crossing)
        mine = lambda folder: [r for r in rows(folder, part, "series.csv.gz")[1:] if (int(r[0]), int(r[1])) == (surgery, profile)]
        before, after = mine(plain), mine(layer)
        assert len(before) == len(after)
        if crossing < 0:
            assert before == after
            unchanged += 1
            continue
        times = [int(r[2]) for r in after]
        assert float(after[times.index(crossing)][fc]) >= 95 > max(float(r[fc]) for r in after[:times.index(crossing)])
        at = times.index(crossing) + 1
        assert before[:at] == after[:at], (surgery, profile)
        if at < len(after):
            assert float(after[at][fc]) > float(before[at][fc]), (surgery, profile, after[at], before[at])
            crossed += 1
assert crossed > 0 and unchanged > 0, (crossed, unchanged)
CHECK

# Its refusals, as every layer's: another layout, a folder made without it.
"$cohort" generate --out "$work/files" "${small[@]}" --layout files "${layer[@]}" 2>"$work/err.txt"
[ $? = 1 ] && grep -q "^ERROR: --threshold: the crossings' table is a table of the long layout" "$work/err.txt" ||
  fail "--layout files with the layer: $(cat "$work/err.txt")"
"$cohort" generate --out "$work/plain" "${small[@]}" "${layer[@]}" 2>"$work/err.txt"
grep -q "inputs.threshold is absent there" "$work/err.txt" || fail "a folder without the layer: $(cat "$work/err.txt")"
# A profile that the model refuses because of what the layer did names the layer's file.
echo "FC 0 -3" >"$work/falling.txt"
"$cohort" generate --out "$work/falling" "${small[@]}" --threshold "$work/falling.txt" 2>"$work/err.txt"
[ $? = 2 ] && grep -q "^ERROR: surgery .*, profile .*: class Impact: constructor, quant_inf -3.000000 must be at least 0 (a profile shaped by the threshold file $work/falling.txt)\$" "$work/err.txt" ||
  fail "a refused profile does not name the layer's file: $(cat "$work/err.txt")"

[ "$failures" = 0 ] || exit 1
echo "threshold layer: ok"
