#!/usr/bin/env bash
# Command-line tests of ordalys: ORDALYS FIXTURES_DIR MAKE_DATABASES. Each case runs in a fresh
# temporary folder.
set -uo pipefail
ordalys=$(realpath "$1")
fixtures=$(realpath "$2")
make_databases=$(realpath "$3")
failures=0
work=$(mktemp -d)
inputs=$work/inputs
mkdir "$inputs"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME [ENV=VALUE...] -- ARGS...: runs ordalys in $work/NAME; sets $dir, $status, $out, $err.
run() {
  name=$1; shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  dir="$work/$name"
  mkdir -p "$dir"
  (cd "$dir" && env "${env[@]}" "$ordalys" "$@" >../"$name".out 2>../"$name".err)
  status=$?
  out=$(tr -d '\0' <"$work/$name.out"; echo x); out=${out%x}
  err=$(cat "$work/$name.err")
}

expect_status() { [ "$status" -eq "$1" ] || fail "$name: status $status, expected $1"; }

usage="Need 4 arguments : (1) path to the surgery grammar file (json format), (2) the path to the patient's parameters file, (3) the path to the drug event database and (4) the path to the gesture event database"

# Wrong argument counts: the usage line, status 0, nothing read or written.
for count in 0 3 5; do
  args=()
  for ((i = 0; i < count; i++)); do args+=("event_sequence.txt"); done
  run "usage$count" -- "${args[@]}"
  expect_status 0
  [ "$out" = "$usage"$'\n' ] || fail "$name: stdout [$out]"
  [ -z "$err" ] || fail "$name: stderr [$err]"
  [ -z "$(ls -A "$dir")" ] || fail "$name: files written: $(ls -A "$dir")"
done

# A transcript that cannot be written is not a finished run.
(cd "$work" && "$ordalys" >/dev/full 2>/dev/null)
rc=$?
[ "$rc" -eq 2 ] || fail "usage into a full device: status $rc"

# The transcript of a grammar using every shape, pinned by the seed.
run every_shape ORDALYS_SEED=7 -- "$fixtures/every_shape.json" "$fixtures/patient.txt" db/drugs/ db/gestures
expect_status 1
diff <(printf '%s' "$out") "$fixtures/every_shape.seed7.out" >/dev/null || fail "$name: transcript differs:
$(diff <(printf '%s' "$out") "$fixtures/every_shape.seed7.out" | head -20)"
[ -z "$err" ] || fail "$name: stderr [$err]"
[ "$(cat "$dir/event_sequence.txt")" = "AGE-ten01|AGE-two01|D-first|D-second|ADG-sufe01|ADG-propo01|AxDG-x-0|AGE-last01" ] ||
  fail "$name: event_sequence.txt"
[ ! -e "$dir/event_sequence.bin" ] || fail "$name: archive written despite errors"

# A complete run: every event found, the archive written and checked. Then the same databases with an
# exit phase that draws nothing: the trailing "|" is one unreadable token, and no archive.
patient=$fixtures/patient.txt
complete=$inputs/complete.json
printf '%s' '{"A_I_enter": {"A_II_A_setting_up": {"m": [{"id": "ADG-propo01", "pb": "1"}]}},
  "C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "AGE-insci01", "pb": "1"}]}},
  "D_I_exit": {"D_II_B_ending": {"m": [{"id": "D-stop_sevo", "pb": "1"}]}}}' >"$complete"
no_exit=$inputs/no_exit.json
printf '%s' '{"A_I_enter": {"A_II_A_setting_up": {"m": [{"id": "ADG-propo01", "pb": "1"}]}},
  "D_I_exit": {"D_II_B_ending": {"m": [{"id": "D-stop_sevo", "pb": "0"}]}}}' >"$no_exit"
for name in complete no_exit; do
  mkdir -p "$work/$name" && "$make_databases" "$work/$name" || fail "$name: databases"
done
run complete -- "$complete" "$patient" drugs gestures
expect_status 1
grep -qxF 'All the 3 event has been added to the event vector.' <<<"$out" || fail "$name: count line"
[[ "$out" == *$'Sequence exported in bin file : "event_sequence.bin".\nSequence check ok !\n' ]] || fail "$name: end [$out]"
[ "$(cat "$dir/event_sequence.txt")" = "ADG-propo01|AGE-insci01|D-stop_sevo" ] || fail "$name: event_sequence.txt"
[ -s "$dir/event_sequence.bin" ] || fail "$name: no archive"
run no_exit -- "$no_exit" "$patient" drugs gestures
expect_status 1
[[ "$out" == *$'2 - ERROR: impossible to read event id \n\nERROR: event sequence have 1 errors on a 2 events sequence\nERROR: Impossible to serialize.\n' ]] ||
  fail "$name: end [$out]"
[ "$(cat "$dir/event_sequence.txt")" = "ADG-propo01|" ] || fail "$name: event_sequence.txt"
[ ! -e "$dir/event_sequence.bin" ] || fail "$name: archive written despite errors"

# Missing grammar and patient files: their messages, and the run goes on to an empty sequence.
run missing_files -- no_grammar.json no_patient db/drugs db/gestures
expect_status 1
grep -qxF 'ERROR: File "surgery_parameters.json" opening impossible.' <<<"$out" || fail "$name: grammar message"
grep -qxF 'ERROR: File "patient_parameters"opening impossible.' <<<"$out" || fail "$name: patient message"
[ "$(grep -c 'how many metaevents/event ? 0$' <<<"$out")" -eq 12 ] || fail "$name: sub-phase counts"
[[ "$out" == *$'\nSequence : \n\nSequence exported in text file : "event_sequence.txt".\nERROR: event sequence is empty, impossible to serialize.\n' ]] ||
  fail "$name: export of the empty sequence [$out]"
[ -f "$dir/event_sequence.txt" ] && [ ! -s "$dir/event_sequence.txt" ] || fail "$name: event_sequence.txt not empty"

# Malformed inputs: a message naming the file and the fault on stderr, status 2, nothing after it.
bad_grammar=$inputs/bad.json; printf '{"A_I_enter": ' >"$bad_grammar"
pb_number=$inputs/pb.json; printf '{"C_I_procedure": {"C_II_B_procedure": {"m": [{"id": "AGE-a", "pb": 1}]}}}' >"$pb_number"
bad_patient=$inputs/bad_patient; printf '#age\nforty\n' >"$bad_patient"
good=("$fixtures/every_shape.json" "$fixtures/patient.txt" db/drugs db/gestures)
cases=(
  "not_json|ORDALYS_SEED=1|$bad_grammar|$fixtures/patient.txt|ERROR: grammar file \"$bad_grammar\": [json.exception.parse_error.101]|Grammar structure"
  "pb_number|ORDALYS_SEED=1|$pb_number|$fixtures/patient.txt|ERROR: grammar file \"$pb_number\": phase \"C_I_procedure\", sub-phase \"C_II_B_procedure\", meta-event \"m\", alternative 0: \"pb\" is a number|D_I_exit"
  "bad_patient|ORDALYS_SEED=1|${good[0]}|$bad_patient|ERROR: patient file \"$bad_patient\": the value of #age is not an integer: \"forty\"|Patient parameters"
  "bad_seed|ORDALYS_SEED=12x|${good[0]}|${good[1]}|ERROR: ORDALYS_SEED must be a decimal number from 0 to 4294967295, not \"12x\"|Grammar structure"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name env grammar patient message absent <<<"$case"
  run "$name" "$env" -- "$grammar" "$patient" db/drugs db/gestures
  expect_status 2
  [[ "$err" == "$message"* ]] || fail "$name: stderr [$err]"
  ! grep -qF "$absent" <<<"$out" || fail "$name: went on to \"$absent\""
  [ -z "$(ls -A "$dir")" ] || fail "$name: files written: $(ls -A "$dir")"
done

[ "$failures" -eq 0 ] && echo "all ordalys command-line cases passed"
exit $((failures > 0))
