#!/usr/bin/env bash
# Bad inputs end to end, one row of TABLE per case: each row runs ordalys or vitalys on a damaged or
# malformed input, or with an output that cannot be written, and checks the exit status (never a
# signal), the start of the message, and that no earlier output file was damaged.
#
#   bad_inputs.sh ORDALYS VITALYS EVENTDB FIXTURE_DIR TABLE [ROW_NAME...]
#
# Every row runs in a folder of its own holding the earlier outputs of a good run (event_sequence.txt,
# event_sequence.bin, out/ with two profiles), "descriptors" and "in" (the inputs made below), with
# ORDALYS_SEED=1 and VITALYS_SEED=1, the seeds of the good run: a file that a failing run writes
# again must come out byte-identical, and one that it should not touch must stay so. A row's setup
# runs in the row's folder, in the shell that then starts the program.
set -uo pipefail
ordalys=$(realpath "$1") vitalys=$(realpath "$2") eventdb=$(realpath "$3")
fixture=$(realpath "$4") table=$(realpath "$5")
shift 5
only=("$@")
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ORDALYS_SEED=1 VITALYS_SEED=1

# --- Inputs ------------------------------------------------------------------------------------------
in=$work/in
mkdir -p "$in/db" "$work/good/out"
for source in drugs gestures descriptors; do
  "$eventdb" build "$fixture/$source.json" "$in/db/$source" >/dev/null || { echo "eventdb build $source failed"; exit 1; }
done

# The good run, whose outputs every row starts from.
cd "$work/good" || exit 1
ln -s "$in/db/descriptors" descriptors
"$ordalys" "$fixture/grammar.json" "$fixture/patient.txt" "$in/db/drugs" "$in/db/gestures" >/dev/null
[ -s event_sequence.bin ] || { echo "the good ordalys run did not export"; exit 1; }
"$vitalys" event_sequence.bin "$fixture/intervals.txt" "$in/db/drugs/" 60 out/ 2 >/dev/null ||
  { echo "the good vitalys run failed"; exit 1; }
earlier=(event_sequence.txt event_sequence.bin out/*)
cp event_sequence.bin "$in/sequence.bin"

cd "$in" || exit 1
cp "$fixture/grammar.json" "$fixture/patient.txt" "$fixture/intervals.txt" .
offset() { grep -obUaF -- "$2" "$1" | head -1 | cut -d: -f1; }     # FILE TEXT: byte offset of TEXT
after() { grep -obUaF -- "$3" "$1" | cut -d: -f1 | awk -v at="$(offset "$1" "$2")" '$1 > at' | head -1; }  # FILE TEXT TEXT2: offset of TEXT2 after TEXT
put() { printf "$(sed 's/../\\x&/g' <<<"$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }  # FILE OFFSET HEX
flip() { put "$1" "$2" "$(printf '%02x' $(($(od -An -tu1 -j "$2" -N1 "$1") ^ 0xff)))"; }         # FILE OFFSET
count_2_60=0000000000000010      # 2^60, as the 8 bytes of a collection count

# Grammars: each holds one fault in an otherwise valid place.
grammar() { printf '%s' "$2" >"g_$1.json"; }
sub() { grammar "$1" "{\"A_I_enter\": {\"A_II_A_setting_up\": $2}}"; }    # NAME SUB-PHASE
meta() { sub "$1" "{\"00_m\": $2}"; }                                      # NAME META-EVENT
grammar not_json '{"A_I_enter": {"A_II_A_setting_up": '
grammar document_array '[{"A_I_enter": {}}]'
grammar phase_string '{"B_I_induction": "preoxygenation"}'
sub sub_array '[{"id": "AGE-insta01", "pb": "1"}]'
sub sub_string '"AGE-insta01"'
sub sub_number '3'
sub sub_bool 'true'
meta meta_string '"AGE-insta01"'
meta meta_number '1'
meta meta_bool 'false'
meta alt_string '["AGE-insta01"]'
meta pb_absent '[{"id": "AGE-insta01"}]'
meta pb_number '[{"id": "AGE-insta01", "pb": 1}]'
meta pb_text '[{"id": "AGE-insta01", "pb": "likely"}]'
meta pb_range '[{"id": "AGE-insta01", "pb": "1e999"}]'
meta id_absent '[{"pb": "1"}]'
meta id_number '[{"id": 7, "pb": "1"}]'
meta id_A '[{"id": "A", "pb": "1"}]'

# Patient files.
printf '#age\nforty\n' >p_age_word.txt
printf '#hight\n99999999999\n' >p_hight_range.txt
printf '#sex\nF\n#weight\n' >p_weight_last.txt
printf '#weight\n#age\n42\n' >p_weight_key.txt

# Interval files: the fixture's, with one line changed.
intervals() { sed "$2" "$fixture/intervals.txt" >"i_$1.txt"; }   # NAME SED-SCRIPT
intervals max_word '2s/.*/60 abc/'
intervals min_empty '2s/.*//'
intervals leading_space '2s/.*/ 60 80/'
intervals float_range '4s/.*/65 1e39/'
intervals int_range '6s/.*/3e9 4e9/'
intervals nan '8s/.*/nan 110/'
intervals reversed '10s/.*/95 85/'
intervals tag_order '1s/FC/PAS/'

# Drug databases with one damaged file: sufe01 for ordalys, the maintenance template sufeb01 (whose id
# is sufe01 too) for vitalys. An event's impact count lies 12 bytes after the start of its id (the id's
# 6 characters, the uniqueness flag, 5 bytes of class information of the list).
database() {  # NAME FILE: a copy of the drug database whose FILE the caller damages; prints its path
  mkdir -p "db_$1" && cp -r "$in/db/drugs" "db_$1/drugs" && echo "db_$1/drugs/$2"
}
f=$(database truncated sufe01.bin) && truncate -s 100 "$f"
f=$(database flipped sufe01.bin) && flip "$f" 8
f=$(database impact_count sufe01.bin) && put "$f" $(($(offset "$f" sufe01) + 12)) $count_2_60
f=$(database gesture sufe01.bin) && cp "$in/db/gestures/intub01.bin" "$f"
f=$(database sequence sufe01.bin) && cp "$in/sequence.bin" "$f"
f=$(database directory sufe01.bin) && rm "$f" && mkdir "$f"
f=$(database template_truncated sufeb01.bin) && truncate -s 300 "$f"
f=$(database template_gesture sufeb01.bin) && cp "$in/db/gestures/insci01.bin" "$f"
f=$(database template_missing epheb01.bin) && rm "$f"
f=$(database template_count sufeb01.bin) && put "$f" $(($(offset "$f" sufe01) + 12)) $count_2_60

# Sequence archives: after the 40 header bytes come 5 bytes of class information, the event count (8
# bytes at 45), the item version (4) and the class number of the first event (at 57).
cp sequence.bin seq_truncated.bin && truncate -s 1000 seq_truncated.bin
cp sequence.bin seq_flipped.bin && flip seq_flipped.bin 57
cp sequence.bin seq_count.bin && put seq_count.bin 45 $count_2_60
cp "$in/db/drugs/sevo01.bin" seq_drug.bin
: >seq_empty.bin
# One damaged byte that the archive library reads without complaint: the high byte of delay_inf (2
# bytes after the parameter name) of the intubation's first impact (FC, delay [0,1] mn) becomes 0xff.
cp sequence.bin seq_delay.bin && put seq_delay.bin $(($(after seq_delay.bin intub01 FC) + 5)) ff

# --- Rows --------------------------------------------------------------------------------------------
# Fields: name | program | setup | arguments | status | message [| known fault: why]. The message is
# "err:" and the text that starts standard error, or "out:" and the text that starts a line of
# standard output. A row marked as a known fault reports its problems without failing the test, and
# fails it once it passes: the mark must then go.
trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }
rows=0 known=0
while IFS= read -r line; do
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  IFS='|' read -r name program setup arguments expected_status expected_message known_fault <<<"$line"
  name=$(trim "$name") program=$(trim "$program") setup=$(trim "$setup") arguments=$(trim "$arguments")
  expected_status=$(trim "$expected_status") expected_message=$(trim "$expected_message")
  known_fault=$(trim "$known_fault")
  if [ "${#only[@]}" -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then continue; fi
  rows=$((rows + 1))
  problems=()
  problem() { problems+=("$*"); }
  case $program in
    ordalys) binary=$ordalys ;;
    vitalys) binary=$vitalys ;;
    *) fail "$name: unknown program $program"; continue ;;
  esac
  dir=$work/rows/$name
  mkdir -p "$dir" && cd "$dir" || exit 1
  cp -r "$work/good/event_sequence.txt" "$work/good/event_sequence.bin" "$work/good/out" .
  ln -s "$in" in && ln -s "$in/db/descriptors" descriptors
  eval "args=($arguments)"
  # Standard output goes through a pipe, so that a file size limit set by the setup bounds only the
  # files that the program writes.
  (
    [ "$setup" = - ] || eval "$setup"
    exec "$binary" "${args[@]}" 2>../"$name.err"
  ) | cat >../"$name.out"
  status=${PIPESTATUS[0]}
  out=$(cat ../"$name.out"; echo x); out=${out%x}
  err=$(cat ../"$name.err"; echo x); err=${err%x}

  if [ "$status" -ge 128 ]; then
    problem "ended by signal $((status - 128)); stderr: $(head -c 400 <<<"$err")"
  elif [ "$status" -ne "$expected_status" ]; then
    problem "status $status, expected $expected_status; stderr: $(head -c 400 <<<"$err")"
  fi
  message=$(trim "${expected_message#*:}")
  case $expected_message in
    err:*) [[ $err == "$message"* ]] || problem "stderr [$(head -c 400 <<<"$err")] does not start with [$message]" ;;
    out:*) [[ $'\n'$out == *$'\n'"$message"* ]] ||
             problem "no line of stdout starts with [$message]; stdout ends [$(tail -3 <<<"$out")]" ;;
    *) problem "the message field must start with out: or err:" ;;
  esac
  for file in "${earlier[@]}"; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue    # replaced by the setup
    cmp -s "$file" "$work/good/$file" || problem "the earlier $file was changed (now $(stat -c %s "$file") bytes)"
  done

  if [ -z "$known_fault" ]; then
    for p in "${problems[@]}"; do fail "$name: $p"; done
  elif [ "${#problems[@]}" -eq 0 ]; then
    fail "$name: passes now; remove its mark \"$known_fault\""
  else
    known=$((known + 1))
    for p in "${problems[@]}"; do echo "KNOWN FAULT (not counted): $name: $p"; done
  fi
done <"$table"

[ "$rows" -gt 0 ] || fail "no row of $table was run"
[ "$failures" -eq 0 ] || { echo "$failures failure(s) in $rows rows"; exit 1; }
echo "$((rows - known)) of $rows rows passed; $known known fault(s) still as noted"
