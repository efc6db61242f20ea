#!/usr/bin/env bash
# Command-line tests of eventdb: EVENTDB FIXTURES_DIR VERSION. Each case runs in its own folder of a
# temporary directory.
set -uo pipefail
eventdb=$(realpath "$1")
fixtures=$(realpath "$2")
version=$3  # the project's version
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: runs eventdb in $work/NAME (kept between runs of one NAME); sets $dir, $status,
# $out and $err.
run() {
  name=$1; shift
  dir=$work/$name
  mkdir -p "$dir"
  (cd "$dir" && "$eventdb" "$@" >"$work/$name.out" 2>"$work/$name.err")
  status=$?
  out=$(cat "$work/$name.out"; echo x); out=${out%x}
  err=$(cat "$work/$name.err"; echo x); err=${err%x}
}

expect() {  # STATUS STDOUT STDERR
  [ "$status" -eq "$1" ] || fail "$name: status $status, expected $1 (stderr: $err)"
  [ "$out" = "$2" ] || fail "$name: stdout [$out], expected [$2]"
  [ "$err" = "$3" ] || fail "$name: stderr [$err], expected [$3]"
}

# Wrong arguments: the usage text on stderr, status 1.
usage=$("$eventdb" 2>&1)
usage_cases=("" "frobnicate" "build only.json" "build a b c" "dump x.bin" "dump x.bin --as" "dump x.bin --as Foo"
             "dump x.bin --as Drug --as Drug" "dump a.bin b.bin --as sequence" "check g.json drugs"
             "check g.json a b c d")
for case in "${usage_cases[@]}"; do
  read -ra args <<<"$case"
  run usage "${args[@]}"
  expect 1 "" "$usage"$'\n'
done
[[ $usage == "usage: eventdb build SOURCE.json OUTDIR"* ]] || fail "usage text [$usage]"

# --help: the commands of the usage text, on standard output, status 0; --version; either with more
# arguments is wrong.
run help --help
expect 0 "$out" ""
for command in "build SOURCE.json OUTDIR" "  or:  eventdb dump FILE..." "  or:  eventdb check GRAMMAR" "  --version"; do
  [[ $out == *$'\n'"$command"* || $out == "Usage: eventdb $command"* ]] || fail "--help lacks [$command]: [$out]"
done
run version --version
expect 0 "eventdb $version"$'\n' ""
for case in "--help build" "--version x"; do
  read -ra args <<<"$case"
  run extra "${args[@]}"
  expect 1 "" "$usage"$'\n'
done

# build then dump gives back the source, and building the dump gives the same bytes.
round_trips=("drugs Drug prop01 sufeb01" "gestures Gesture insci01 panse01" "descriptors Descriptor stop_sevo mark"
             "sequence sequence event_sequence")
for case in "${round_trips[@]}"; do
  read -r source as stems <<<"$case"
  read -ra stems <<<"$stems"
  files=("${stems[@]/#/db/}"); files=("${files[@]/%/.bin}")
  run "round_$source" build "$fixtures/$source.json" db
  count="${#stems[@]} archives"; [ "${#stems[@]}" -ne 1 ] || count="1 archive"
  expect 0 "$count written into db"$'\n' ""
  [ "$(ls "$dir/db" | sort)" = "$(printf '%s.bin\n' "${stems[@]}" | sort)" ] || fail "$name: files $(ls "$dir/db")"
  run "round_$source" dump "${files[@]}" --as "$as"
  expect 0 "$(cat "$fixtures/$source.json")"$'\n' ""
  printf '%s' "$out" >"$dir/dumped.json"
  run "round_$source" build dumped.json again
  for stem in "${stems[@]}"; do
    cmp -s "$dir/db/$stem.bin" "$dir/again/$stem.bin" || fail "$name: $stem.bin differs after dump and build"
  done
done

# An invalid source is refused with the model's message and the entry's place, and writes nothing:
# no folder is created, and an existing folder is left as it was.
valid='{"id": "ok01", "name": "Ok", "dose": [1, 2], "dose_unity": "mg", "used_weight": "kg", "frequency": [0, 0], "frequency_unity": "mn"}'
invalid='{"id": "bad01", "name": "Bad", "dose": [1, 2], "dose_unity": "mg", "used_weight": "kg", "frequency": [0, 0], "frequency_unity": "mn", "impacts": [{"parameter": "FC", "trend": 4, "trendE": 1, "delay": [0, 1], "delay_unity": "mn", "plateau": [1, 2], "plateau_unity": "mn", "quant": [0.3, 0.2]}]}'
mkdir -p "$work/refused"
printf '{"drugs": [%s, %s]}' "$valid" "$invalid" >"$work/refused/source.json"
run refused build source.json db
expect 2 "" "ERROR: source.json: drugs[1].impacts[0]: refused by the model:
ERROR: class Impact: constructor, quant_inf must be less than or equal to quant_sup!
"
[ ! -e "$dir/db" ] || fail "$name: the folder was created"
mkdir "$dir/old" && echo old >"$dir/old/ok01.bin"
run refused build source.json old
[ "$status" -eq 2 ] || fail "$name: status $status into an existing folder"
[ "$(ls -A "$dir/old")" = "ok01.bin" ] && [ "$(cat "$dir/old/ok01.bin")" = old ] || fail "$name: the folder changed"

refusals=(
  "unsafe|{\"drugs\": [$valid], \"gestures\": [{\"id\": \"..\", \"name\": \"G\"}]}|ERROR: source.json: gestures[0]: the file name \"..\" is not a plain file name (empty, \".\", \"..\", or with \"/\" or NUL)"
  "twice|{\"drugs\": [$valid, $valid]}|ERROR: source.json: drugs[1]: the file \"ok01.bin\" is also written by drugs[0]"
  "repeated member|{\"drugs\": [], \"drugs\": []}|ERROR: source.json: the member \"drugs\" appears twice in one object"
  "not an object|[]|ERROR: source.json: the source: must be an object, not array"
)
for case in "${refusals[@]}"; do
  IFS='|' read -r label source expected <<<"$case"
  printf '%s' "$source" >"$work/refused/source.json"
  run refused build source.json db
  expect 2 "" "$expected"$'\n'
  [ ! -e "$dir/db" ] || fail "$name ($label): the folder was created"
done
run refused build missing.json db
expect 2 "" "ERROR: missing.json: cannot be opened"$'\n'
printf '{"drugs": [' >"$dir/source.json"
run refused build source.json db
[ "$status" -eq 2 ] && [[ $err == "ERROR: source.json: "*parse* ]] || fail "$name: truncated JSON [$status] [$err]"
# A folder where the second file goes: refused before anything is written.
printf '{"drugs": [%s, %s]}' "$valid" "${valid/ok01/ok02}" >"$dir/source.json" && mkdir -p "$dir/db/ok02.bin"
run refused build source.json db
expect 2 "" "ERROR: db/ok02.bin: is a folder; nothing was written"$'\n'
[ "$(ls -A "$dir/db")" = "ok02.bin" ] || fail "$name: files written: $(ls -A "$dir/db")"
rm -r "$dir/db"
printf '{"drugs": [%s]}' "$valid" >"$dir/source.json" && touch "$dir/file"
run refused build source.json file
[ "$status" -eq 2 ] && [[ $err == "ERROR: file: "* ]] || fail "$name: folder that is a file [$status] [$err]"

# dump refuses files that do not hold what --as names, and damaged files.
run dump build "$fixtures/drugs.json" db
run dump build "$fixtures/gestures.json" db
run dump build "$fixtures/descriptors.json" db
run dump build "$fixtures/sequence.json" db
head -c 60 "$dir/db/prop01.bin" >"$dir/truncated.bin"
dump_errors=(
  "missing.bin Drug|missing.bin: no such file"
  "db/insci01.bin Drug|db/insci01.bin: holds a Gesture, not a Drug"
  "db/stop_sevo.bin Gesture|db/stop_sevo.bin: holds a Descriptor, not a Gesture"
  "db/event_sequence.bin Descriptor|db/event_sequence.bin: holds an event sequence, not a Descriptor"
  "db/prop01.bin sequence|db/prop01.bin: holds a Drug, not an event sequence"
)
for case in "${dump_errors[@]}"; do
  IFS='|' read -r file_as expected <<<"$case"
  read -r file as <<<"$file_as"
  run dump dump "$file" --as "$as"
  expect 2 "" "ERROR: $expected"$'\n'
done
run dump dump truncated.bin --as Drug
[ "$status" -eq 2 ] && [ -z "$out" ] && [[ $err == "ERROR: truncated.bin: "* ]] || fail "$name: truncated [$status] [$err]"

# check: a sound grammar, then one with a misspelled id, a file of the wrong class and an unreadable id.
run check build "$fixtures/drugs.json" drugs
run check build "$fixtures/gestures.json" gestures
run check build "$fixtures/descriptors.json" descr
cat >"$dir/sound.json" <<'JSON'
{"A_I_enter": {"A_II_A_setting_up": {"1": [{"id": "AGE-panse01", "pb": "1"}]}},
 "B_I_induction": {"B_II_B_medication": {"1": [{"id": "ADG-prop01", "pb": "0.6"}, {"id": "ADG-sufeb01", "pb": "0.4"}],
                                        "2": [{"id": "D-mark", "pb": "0.5"}]}},
 "D_I_exit": {"D_II_B_ending": {"1": [{"id": "D-stop_sevo", "pb": "1"}], "2": [{"id": "AGE-insci01", "pb": "0.2"}]}}}
JSON
run check check sound.json drugs gestures descr
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "$name: sound grammar [$status] [$err]"
for line in '      (0) "ADG-prop01"  pb 0.6  ok drugs/prop01.bin: Drug "Propofol"' \
            '    2: 1 alternative, sum 0.5, below 1 (draws nothing with 0.5), 0 to 1 event' \
            'Events per draw: 3 to 5 events' 'No problem found.'; do
  grep -qxF -- "$line" "$work/check.out" || fail "$name: no line [$line] in
$out"
done

mv "$dir/descr" "$dir/descriptors" && cp "$dir/drugs/prop01.bin" "$dir/descriptors/"
sed -e 's/ADG-prop01/ADG-porp01/; s/D-mark/D-prop01/; s/AGE-panse01/AEG-panse01/' "$dir/sound.json" >"$dir/faulty.json"
run check check faulty.json drugs gestures
expect_err='ERROR: A_I_enter.A_II_A_setting_up.1[0]: unreadable identifier "AEG-panse01" (ordalys reads ADG-<file>, AGE-<file> or D-<file>, a file name without "/")
ERROR: B_I_induction.B_II_B_medication.1[0]: "ADG-porp01": drugs/porp01.bin: no such file
ERROR: B_I_induction.B_II_B_medication.2[0]: "D-prop01": descriptors/prop01.bin: holds a Drug, not a Descriptor
'
[ "$status" -eq 2 ] && [ "$err" = "$expect_err" ] || fail "$name: faulty grammar [$status] [$err]"
grep -qxF '3 problems found.' "$work/check.out" || fail "$name: no count of problems in
$out"
run check check missing.json drugs gestures
expect 2 "Grammar missing.json, drugs in drugs, gestures in gestures, descriptors in descriptors"$'\n' \
  "ERROR: grammar file \"missing.json\" cannot be opened"$'\n'

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all eventdb command-line cases passed"
