#!/usr/bin/env bash
# cohort end to end, one case per run:
#
#   cohort_cli.sh COHORT ORDALYS VITALYS DATA_DIR DATABASE_DIR CASE [own_inputs]
#
# DATA_DIR holds grammar.json, patient.txt and intervals.txt, DATABASE_DIR the folders drugs,
# gestures and descriptors (the defaults of cohort). With own_inputs, the small data set is made
# from DATA_DIR and DATABASE_DIR with the protocol DATA_DIR/protocol.json, which vitalys then reads
# too (VITALYS_PROTOCOL). Every case works in its own temporary folder.
set -uo pipefail
cohort=$1 ordalys=$2 vitalys=$3 data=$4 db=$5 case=$6
. "$(dirname "$0")/../support/data_set_checks.sh"

# A small data set: three parts of two surgeries, four profiles each.
small=(--surgeries 6 --profiles 4 --block 2 --period 60 --seed 7 --quiet)
intervals=$data/intervals.txt
parameters=$(sed -n 's/^#\([A-Za-z0-9]*\)_base_values.*/\1/p' "$intervals" | paste -sd,)
if [ "${7:-}" = own_inputs ]; then
  small+=(--grammar "$data/grammar.json" --patient "$data/patient.txt" --intervals "$data/intervals.txt"
          --drugs "$db/drugs" --gestures "$db/gestures" --descriptors "$db/descriptors" --protocol "$data/protocol.json")
  export VITALYS_PROTOCOL=$data/protocol.json
fi
# With further_parameter, the interval file holds the four core blocks of the data's file and SpO2
# alone (acted on by the sample drugs and gestures; its begin values below the pre-oxygenation's level).
if [ "${7:-}" = further_parameter ]; then
  intervals=$work/intervals.txt
  { head -16 "$data/intervals.txt"; printf '#SpO2_base_values\n95 99\n#SpO2_begin_values\n95 97\n'; } >"$intervals"
  small+=(--intervals "$intervals")
  parameters=FC,PAS,PAM,PAD,SpO2
fi


# SplitMix64 and the seeds of the units, as the README documents them (64-bit wrapping arithmetic;
# the masks make the shifts logical).
mix() {
  local z=$(($1 + 0x9E3779B97F4A7C15))
  z=$(((z ^ ((z >> 30) & 0x3FFFFFFFF)) * 0xBF58476D1CE4E5B9))
  z=$(((z ^ ((z >> 27) & 0x1FFFFFFFFF)) * 0x94D049BB133111EB))
  echo $((z ^ ((z >> 31) & 0x1FFFFFFFF)))
}
surgery_seed() { echo $((($(mix $(($(mix "$1") ^ $2))) >> 32) & 0xFFFFFFFF)); }          # N s
profile_seed() { echo $((($(mix $(($(mix $(($(mix "$1") ^ $2))) ^ $3))) >> 32) & 0xFFFFFFFF)); }  # N s p

# status_and_message EXPECTED_STATUS MESSAGE_START COMMAND...: the exit status and the start of
# standard error.
status_and_message() {
  local expected=$1 message=$2
  shift 2
  local status=0
  "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -eq "$expected" ] || fail "$*: status $status, expected $expected ($(head -c 300 "$work/err.txt"))"
  [[ "$(cat "$work/err.txt")" == "$message"* ]] ||
    fail "$*: standard error starts with \"$(head -c 300 "$work/err.txt")\", expected \"$message\""
}

# csv_events: the events rows of a data set (surgery,profile,Time,Event) on standard input, each
# written back with its event name read by the CSV rules, as vitalys writes the row after the
# prefix. A name quoted without need, or holding a comma, a quote or CR without its quotes, gives a
# line "BAD ..." instead, which no row of vitalys matches.
csv_events() {
  awk '{
    if (!match($0, /^[0-9]+,[0-9]+,-?[0-9]+,/)) { print "BAD ROW " $0; next }
    prefix = substr($0, 1, RLENGTH)
    name = substr($0, RLENGTH + 1)
    if (substr(name, 1, 1) == "\"") {
      inner = substr(name, 2, length(name) - 2)
      rest = inner
      gsub(/""/, "", rest)
      if (length(name) < 2 || substr(name, length(name)) != "\"" || rest ~ /"/) { print "BAD QUOTES " $0; next }
      if (inner !~ /[,"\r]/) { print "BAD NEEDLESS QUOTES " $0; next }
      gsub(/""/, "\"", inner)
      name = inner
    } else if (name ~ /[,"\r]/) {
      print "BAD UNQUOTED " $0
      next
    }
    print prefix name
  }'
}

no_part_left() {  # DIR: no part folder, final or temporary, holds a failed run's data
  local left
  left=$(cd "$1" 2>/dev/null && ls -d part-* 2>/dev/null)
  [ -z "$left" ] || fail "$1 keeps $left after a failed run"
}

case $case in
jobs)
  # The bytes do not depend on the number of workers, even when a part's profiles are shared
  # unevenly (three workers on 8 profiles).
  gen "$work/j1" "${small[@]}" --jobs 1
  gen "$work/j2" "${small[@]}" --jobs 2
  gen "$work/j3" "${small[@]}" --jobs 3
  same "$work/j1" "$work/j2"
  same "$work/j1" "$work/j3"
  [ "$(ls "$work/j1")" = "$(printf 'manifest.json\npart-00000\npart-00001\npart-00002')" ] ||
    fail "unexpected entries: $(ls "$work/j1" | tr '\n' ' ')"
  # Progress off a terminal: one line per finished part; none with --quiet.
  "$cohort" generate --out "$work/p" --surgeries 3 --profiles 1 --block 2 --jobs 2 2>"$work/progress.txt" ||
    fail "progress run failed"
  [ "$(cat "$work/progress.txt")" = "$(printf 'part-00000 done: 1/2 parts, 2/3 profiles\npart-00001 done: 2/2 parts, 3/3 profiles')" ] ||
    fail "progress lines: $(cat "$work/progress.txt")"
  ;;

shards)
  gen "$work/one" "${small[@]}" --jobs 2
  for shard in 0/3 1/3 2/3; do
    gen "$work/sharded" "${small[@]}" --jobs 1 --shard "$shard"
    if [ "$shard" = 0/3 ]; then
      [ -d "$work/sharded/part-00000" ] && [ ! -e "$work/sharded/part-00001" ] ||
        fail "shard 0/3 did not make exactly its part: $(ls "$work/sharded" | tr '\n' ' ')"
    fi
  done
  same "$work/one" "$work/sharded"
  # Prepared first (as scripts/slurm/submit.sh does before submitting): the manifest and no part;
  # the runs after it make the same data set.
  "$cohort" generate --out "$work/prepared" "${small[@]}" --prepare-only || fail "--prepare-only failed"
  [ "$(ls "$work/prepared")" = manifest.json ] || fail "--prepare-only made: $(ls "$work/prepared" | tr '\n' ' ')"
  cmp -s "$work/prepared/manifest.json" "$work/one/manifest.json" || fail "--prepare-only: another manifest"
  "$cohort" generate --out "$work/prepared" "${small[@]}" --prepare-only || fail "--prepare-only again failed"
  gen "$work/prepared" "${small[@]}" --jobs 2 --shard 1/2
  gen "$work/prepared" "${small[@]}" --jobs 1
  same "$work/one" "$work/prepared"
  # Shards started at the same moment into a new folder (as the tasks of a cluster job array):
  # each writes the manifest, none may see another's half-written one.
  for round in 1 2 3 4 5; do
    pids=()
    for shard in 0/3 1/3 2/3; do
      "$cohort" generate --out "$work/together$round" "${small[@]}" --jobs 1 --shard "$shard" 2>>"$work/together.err" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "round $round: a shard started with others failed: $(cat "$work/together.err")"; done
    same "$work/one" "$work/together$round"
  done
  ;;

resume_after_kill)
  big=(--surgeries 16 --profiles 8 --block 1 --period 30 --seed 3 --jobs 2 --quiet)
  gen "$work/ref" "${big[@]}"
  # Killed twice (SIGKILL, its workers with it), each time as soon as the run has made its first
  # part: at least 13 of the 16 parts are still to make, so the run cannot end first.
  for round in 1 2; do
    whole=$(ls -d "$work/run"/part-????? 2>/dev/null | wc -l)
    "$cohort" generate --out "$work/run" "${big[@]}" &
    pid=$!
    for _ in $(seq 3000); do
      [ "$(ls -d "$work/run"/part-????? 2>/dev/null | wc -l)" -gt "$whole" ] && break
      sleep 0.01
    done
    kill -9 "$pid" 2>/dev/null || fail "round $round: the run ended before it was killed"
    wait "$pid" 2>/dev/null
  done
  gen "$work/run" "${big[@]}"
  same "$work/ref" "$work/run"

  # Each leftover of an unfinished run, beside a whole or a partial data set: verify names it, the
  # next run removes it and ends with the folder of an uninterrupted run.
  ref="$work/small_ref"
  gen "$ref" "${small[@]}" --jobs 2
  while IFS='|' read -r name setup leftover; do
    [ -z "$name" ] && continue
    d="$work/left_$name"
    eval "$setup" || fail "$name: setup failed"
    if [ -n "$leftover" ]; then
      status_and_message 2 "" "$cohort" verify "$d"
      grep -q "^ERROR: $leftover is left by an unfinished run" "$work/err.txt" || fail "$name: verify did not name $leftover: $(cat "$work/err.txt")"
    fi
    gen "$d" "${small[@]}" --jobs 2
    same "$ref" "$d"
  done <<'TABLE'
manifest_beside_whole|cp -R "$ref" "$d" && cp "$d/manifest.json" "$d/manifest.json.node7-4242.tmp"|manifest.json.node7-4242.tmp
manifest_alone|mkdir "$d" && head -c 100 "$ref/manifest.json" >"$d/manifest.json.node7-4242.tmp"|
manifest_beside_partial|cp -R "$ref" "$d" && rm -r "$d/part-00002" && head -c 9 "$ref/manifest.json" >"$d/manifest.json.node2-77.tmp"|manifest.json.node2-77.tmp
part_with_chunks|cp -R "$ref" "$d" && rm -r "$d/part-00001" && mkdir "$d/part-00001.tmp" && head -c 50 "$ref/part-00001/events.csv.gz" >"$d/part-00001.tmp/task-0.events" && head -c 30 "$ref/part-00001/profiles.csv" >"$d/part-00001.tmp/task-1.profiles" && head -c 20 "$ref/part-00001/surgeries.csv" >"$d/part-00001.tmp/surgeries.csv"|part-00001.tmp
part_beside_whole|cp -R "$ref" "$d" && mkdir "$d/part-00000.tmp" && echo junk >"$d/part-00000.tmp/junk"|part-00000.tmp
TABLE
  ;;

concurrent)
  # Runs started together on one folder (a task submitted again while the first still runs, two
  # people starting the same command): 2, 3 and 5 at once, with and without shards, with different
  # --jobs, three rounds each. Every run ends 0 and the folder is that of one run.
  gen "$work/ref" "${small[@]}" --jobs 1
  round=0
  for starts in "--jobs 1;--jobs 2" \
                "--jobs 2;--jobs 1 --shard 0/2;--jobs 3 --shard 1/2" \
                "--jobs 1;--jobs 2;--jobs 1 --shard 0/3;--jobs 2 --shard 1/3;--jobs 1 --shard 2/3"; do
    IFS=';' read -ra runs <<<"$starts"
    for _ in 1 2 3; do
      round=$((round + 1))
      pids=()
      for args in "${runs[@]}"; do
        read -ra extra <<<"$args"
        "$cohort" generate --out "$work/together$round" "${small[@]}" "${extra[@]}" 2>>"$work/together$round.err" &
        pids+=($!)
      done
      for pid in "${pids[@]}"; do
        wait "$pid" || fail "round $round ($starts): a run ended with status $?: $(cat "$work/together$round.err")"
      done
      same "$work/ref" "$work/together$round"
      "$cohort" verify "$work/together$round" >/dev/null || fail "round $round: verify refused the folder"
    done
  done
  # A run waiting for a part that another run makes, the other killed meanwhile: the lock goes with
  # the killed run, and the waiting run makes the part itself.
  one=(--surgeries 2 --profiles 300 --block 2 --period 30 --seed 4 --jobs 1 --quiet)
  gen "$work/one_ref" "${one[@]}"
  "$cohort" generate --out "$work/one" "${one[@]}" &
  first=$!
  for _ in $(seq 3000); do
    [ -e "$work/one/part-00000.tmp" ] && break
    sleep 0.01
  done
  "$cohort" generate --out "$work/one" "${one[@]}" 2>"$work/second.err" &
  second=$!
  for _ in $(seq 300); do  # until a run waits on a lock (the kernel lists it with "->")
    grep -q -- '-> OFDLCK' /proc/locks 2>/dev/null && break
    sleep 0.01
  done
  kill -9 "$first" 2>/dev/null
  wait "$first" 2>/dev/null
  wait "$second" || fail "the waiting run ended with status $?: $(cat "$work/second.err")"
  same "$work/one_ref" "$work/one"
  ;;

contract)
  # Sampled units, reproduced alone with the two programs under the seeds of the data set.
  seed=7
  gen "$work/set" "${small[@]}" --jobs 2
  zcat "$work/set"/part-*/events.csv.gz >"$work/events.csv"
  zcat "$work/set"/part-*/series.csv.gz >"$work/series.csv"
  cat "$work/set"/part-*/surgeries.csv >"$work/surgeries.csv"
  cat "$work/set"/part-*/profiles.csv >"$work/profiles.csv"
  [ "$(head -1 "$work/events.csv")" = "surgery,profile,Time,Event" ] || fail "events header: $(head -1 "$work/events.csv")"
  [ "$(head -1 "$work/series.csv")" = "surgery,profile,Time,$parameters" ] || fail "series header"
  [ "$(head -1 "$work/profiles.csv")" = "surgery,profile,seed$(tr ',' '\n' <<<"$parameters" | sed 's/.*/,&_base,&_begin/' | tr -d '\n')" ] ||
    fail "profiles header: $(head -1 "$work/profiles.csv")"
  grep -q "\"parameters\": \[" "$work/set/manifest.json" || fail "the manifest lists no parameters"
  [ "$(tr -d ' \n' <"$work/set/manifest.json" | grep -o '"parameters":\[[^]]*\]')" = "\"parameters\":[\"${parameters//,/\",\"}\"]" ] ||
    fail "the manifest's parameters are not $parameters"
  prefix=parameters-${parameters//,/-}
  [ "$(grep -c . "$work/profiles.csv")" -eq $((3 + 24)) ] || fail "profiles.csv rows"
  for unit in 1:1 3:4 6:2; do
    s=${unit%:*} p=${unit#*:}
    a=$(awk -F, -v s="$s" '$1 == s { print $2 }' "$work/surgeries.csv")
    b=$(awk -F, -v s="$s" -v p="$p" '$1 == s && $2 == p { print $3 }' "$work/profiles.csv")
    [ "$a" = "$(surgery_seed "$seed" "$s")" ] || fail "surgery $s: seed $a, the mixing function gives $(surgery_seed "$seed" "$s")"
    [ "$b" = "$(profile_seed "$seed" "$s" "$p")" ] || fail "surgery $s profile $p: seed $b, expected $(profile_seed "$seed" "$s" "$p")"
    u="$work/unit_$s"
    mkdir -p "$u/out"
    ln -s "$db/descriptors" "$u/descriptors"
    (cd "$u" && ORDALYS_SEED=$a "$ordalys" "$data/grammar.json" "$data/patient.txt" "$db/drugs" "$db/gestures" >/dev/null)
    [ "$(awk -F, -v s="$s" '$1 == s { print $4 }' "$work/surgeries.csv")" = "$(cat "$u/event_sequence.txt")" ] ||
      fail "surgery $s: the sequence differs from ordalys's"
    [ "$(awk -F, -v s="$s" '$1 == s { print $3 }' "$work/surgeries.csv")" = "$(tr '|' '\n' <"$u/event_sequence.txt" | grep -c .)" ] ||
      fail "surgery $s: the event count differs"
    VITALYS_SEED=$b VITALYS_FURTHER_BLOCKS=1 "$vitalys" "$u/event_sequence.bin" "$intervals" "$db/drugs/" 60 "$u/out/" 1 >/dev/null ||
      fail "vitalys on surgery $s failed"
    tail -n +2 "$u/out/${prefix}_events_1.txt" | sed "s/^/$s,$p,/" >"$u/events.expected"
    tail -n +2 "$u/out/${prefix}_series_1.txt" | sed "s/^/$s,$p,/" >"$u/series.expected"
    grep "^$s,$p," "$work/events.csv" | csv_events | cmp -s - "$u/events.expected" ||
      fail "surgery $s profile $p: events rows differ: $(grep "^$s,$p," "$work/events.csv" | csv_events | diff - "$u/events.expected" | head -3)"
    grep "^$s,$p," "$work/series.csv" | cmp -s - "$u/series.expected" || fail "surgery $s profile $p: series rows differ"
    [ -s "$u/series.expected" ] || fail "surgery $s profile $p: vitalys wrote no series"
  done
  ;;

pressures)
  # A few hundred profiles of the sample data, which derive PAM from PAS and PAD: every row (the
  # begin rows too) has PAS - PAD at least the declared minimum, PAM between them, and the form
  # factor inside its declared range (the values are written to 6 significant digits).
  read -r _ fmin fmax < <(grep '^form_factor ' "$data/intervals.txt")
  read -r _ dmin < <(grep '^min_difference ' "$data/intervals.txt")
  [ -n "$fmin" ] && [ -n "$dmin" ] || fail "$data/intervals.txt declares no derivation"
  small_pressures=("${small[@]}")
  small_pressures[1]=30 small_pressures[3]=10
  gen "$work/set" "${small_pressures[@]}" --jobs 2
  zcat "$work/set"/part-*/series.csv.gz | awk -F, -v fmin="$fmin" -v fmax="$fmax" -v dmin="$dmin" '
    NR == 1 { h = "surgery,profile,Time,FC,PAS,PAM,PAD"; if ($0 != h && index($0, h ",") != 1) bad = "header " $0; next }
    $1 == "surgery" { next }
    {
      n++
      if ($5 - $7 < dmin - 0.001) { low++; if (!first_low) first_low = $0 }
      if ($6 < $7 || $6 > $5) { outside++; if (!first_out) first_out = $0 }
      f = ($6 - $7) / ($5 - $7)
      if (f < fmin - 0.001 || f > fmax + 0.001) { factor++; if (!first_factor) first_factor = $0 }
    }
    END {
      if (bad) print bad
      if (n < 20000) print "only " n " rows"
      if (low) print low " rows with PAS - PAD below " dmin ", first: " first_low
      if (outside) print outside " rows with PAM outside [PAD, PAS], first: " first_out
      if (factor) print factor " rows with a form factor outside [" fmin ", " fmax "], first: " first_factor
    }' >"$work/pressures.txt"
  [ -s "$work/pressures.txt" ] && fail "pressures: $(head -5 "$work/pressures.txt")"
  [ "$(cat "$work/set"/part-*/profiles.csv | grep -vc '^surgery,')" -eq 300 ] || fail "not 300 profiles"
  ;;

files_layout)
  gen "$work/f1" --layout files --surgeries 3 --profiles 2 --block 2 --seed 5 --jobs 1 --quiet
  gen "$work/f2" --layout files --surgeries 3 --profiles 2 --block 2 --seed 5 --jobs 2 --quiet
  same "$work/f1" "$work/f2"
  s=3 p=2
  u="$work/unit"
  mkdir -p "$u/out"
  ln -s "$db/descriptors" "$u/descriptors"
  (cd "$u" && ORDALYS_SEED=$(surgery_seed 5 $s) "$ordalys" "$data/grammar.json" "$data/patient.txt" "$db/drugs" "$db/gestures" >/dev/null)
  VITALYS_SEED=$(profile_seed 5 $s $p) VITALYS_FURTHER_BLOCKS=1 "$vitalys" "$u/event_sequence.bin" "$data/intervals.txt" "$db/drugs/" 60 "$u/out/" 1 >/dev/null
  d="$work/f1/part-00001/surgery-000003"
  cmp -s "$u/event_sequence.txt" "$d/event_sequence.txt" || fail "files layout: event_sequence.txt differs"
  cmp -s "$u/event_sequence.bin" "$d/event_sequence.bin" || fail "files layout: event_sequence.bin differs"
  # The files are named after the parameters of the interval file, in its order.
  named=parameters-${parameters//,/-}
  for kind in events series; do
    cmp -s "$u/out/${named}_${kind}_1.txt" "$d/${named}_${kind}_2.txt" ||
      fail "files layout: the $kind file of profile 2 differs"
  done
  "$cohort" verify "$work/f1" >/dev/null || fail "verify refused a whole files-layout data set"
  # A record may list only files of its own surgeries' folders.
  sed -i 's#"surgery-000001/event_sequence.bin"#"surgery-000003/event_sequence.bin"#' "$work/f1/part-00000/part.json"
  status_and_message 2 'ERROR: part-00000 part.json: file "surgery-000003/event_sequence.bin" is not the name of a file of this part' \
    "$cohort" verify "$work/f1"
  ;;

verify)
  gen "$work/set" "${small[@]}" --jobs 2
  "$cohort" verify "$work/set" >"$work/summary.txt" || fail "verify refused a whole data set"
  grep -q "3 parts whole: 6 surgeries, 24 profiles, " "$work/summary.txt" || fail "summary: $(cat "$work/summary.txt")"
  # Every missing or damaged part is named.
  rm -r "$work/set/part-00000"
  printf 'x' | dd of="$work/set/part-00002/series.csv.gz" bs=1 seek=100 conv=notrunc status=none
  status_and_message 2 "ERROR: part-00000 is missing" "$cohort" verify "$work/set"
  grep -q "^ERROR: part-00002 series.csv.gz differs from its record" "$work/err.txt" || fail "damage not named: $(cat "$work/err.txt")"
  grep -q "part-00001" "$work/err.txt" && fail "the whole part-00001 was named"
  echo extra >"$work/set/part-00001/extra.txt"
  status_and_message 2 "ERROR: part-00000 is missing" "$cohort" verify "$work/set"
  grep -q "^ERROR: part-00001 holds a file its record does not list: extra.txt" "$work/err.txt" ||
    fail "unlisted file not named: $(cat "$work/err.txt")"
  # A resumed run remakes only the missing parts (part-00001 keeps its extra file).
  rm -r "$work/set/part-00002"
  gen "$work/set" "${small[@]}"
  [ -d "$work/set/part-00000" ] && [ -d "$work/set/part-00002" ] && [ -e "$work/set/part-00001/extra.txt" ] ||
    fail "the resumed run did not remake exactly the missing parts"
  status_and_message 2 "ERROR: no data set" "$cohort" verify "$work/nothing"

  # A table of damage, each row on a copy of a whole data set: status 2, the part and the file
  # named, no sound part named, no target of a link printed. The record and the manifest are read
  # as outside input: a member out of its type or range is refused, naming the file and the member.
  gen "$work/whole" "${small[@]}" --jobs 2
  echo "data outside the data set" >"$work/link-target"
  while IFS='|' read -r damage message; do
    [ -z "$damage" ] && continue
    d="$work/damaged"
    rm -rf "$d" && cp -R "$work/whole" "$d"
    (cd "$d" && eval "$damage") || fail "$damage: could not damage the copy"
    status_and_message 2 "$message" "$cohort" verify "$d"
    [[ "$damage" == *"rm -r part-0000?"* ]] && continue  # no part left sound
    grep -E "part-0000[02]" "$work/err.txt" && fail "$damage: a sound part was named"
    grep -q "link-target" "$work/err.txt" && fail "$damage: a link's target was printed"
  done <<TABLE
truncate -s -1 part-00001/series.csv.gz|ERROR: part-00001 series.csv.gz has $(($(stat -c %s "$work/whole/part-00001/series.csv.gz") - 1)) bytes, its record $(stat -c %s "$work/whole/part-00001/series.csv.gz")
rm part-00001/profiles.csv|ERROR: part-00001 profiles.csv is missing
echo junk >part-00001/part.json|ERROR: part-00001 part.json cannot be read: 
rm part-00001/part.json|ERROR: part-00001 part.json is missing
cp part-00002/part.json part-00001/part.json|ERROR: part-00001 part.json: member "part" is 2: the record of another part
sed -i 's#"surgeries.csv"#"../../../etc/hostname"#' part-00001/part.json|ERROR: part-00001 part.json: file "../../../etc/hostname" is not the name of a file of this part
sed -i '0,/"bytes": [0-9]*/s//"bytes": -5/' part-00001/part.json|ERROR: part-00001 part.json: member "bytes" of file "events.csv.gz" is -5, not a whole number
sed -i 's/"profiles": 8/"profiles": 9/' part-00001/part.json|ERROR: part-00001 part.json: member "profiles" is 9, not 8
ln -sf "$work/link-target" part-00001/profiles.csv|ERROR: part-00001 profiles.csv is a symbolic link
ln -s "$work" part-00001/outside|ERROR: part-00001 holds a file its record does not list: outside
rm -r part-0000?|ERROR: part-00000 is missing
sed -i 's/"parts": 3/"parts": 1000000000000/' manifest.json|ERROR: the manifest $work/damaged/manifest.json: member "parts" is 1000000000000, but 6 surgeries in parts of 2 make 3
sed -i 's/"parts": 3/"parts": -3/' manifest.json|ERROR: the manifest $work/damaged/manifest.json: member "parts" is -3, not a whole number
sed -i 's/"block": 2/"block": "2"/' manifest.json|ERROR: the manifest $work/damaged/manifest.json: member "options.block" is "2", not a whole number
sed -i 's/"surgeries": 6/"surgeries": 0/' manifest.json|ERROR: the manifest $work/damaged/manifest.json: member "options.surgeries" is 0, not a whole number
sed -i 's#"layout": "long"#"layout": "../"#' manifest.json|ERROR: the manifest $work/damaged/manifest.json: member "options.layout" is "../", not "long" or "files"
TABLE
  ;;

monitor|patients|physiology)
  # An optional layer, the monitor (--monitor), the patients (--population) or the physiology
  # (--physiology): with a file that leaves the core stream alone (the monitor; a population whose
  # rules change nothing; a physiology without spread, drift, reflex, relaxant or schedule), the core tables
  # and the manifest's other members are as without it; its tables (and, for the physiology, the
  # series it changes) are the same at any --jobs, in shards and after a SIGKILL and resume; and its
  # refusals.
  monitor_file=$data/../monitor.json
  if [ "$case" = monitor ]; then
    input=monitor option=--monitor layer_file=$monitor_file identity_file=$monitor_file
    tables=(monitor.csv.gz monitor_profiles.csv episodes.csv.gz)
  elif [ "$case" = physiology ]; then
    input=physiology option=--physiology layer_file=$data/../physiology.json identity_file=$work/identity.json
    tables=(series.csv.gz physiology.csv)
    python3 -c "import json,sys; \
t = ''.join(l for l in open(sys.argv[1]) if not l.startswith('//')); m = json.loads(t); \
[s.update(cv=0) or s.pop('mean', None) for s in m['sensitivities']]; m['vascular_tone']['cv'] = 0; \
[d.update(sd=0) for d in m['drift'].values()]; m['baroreflex']['gain'] = 0; \
[r.update(events=['no such relaxant %d' % i]) for i, r in enumerate(m['block']['relaxants'])]; \
m.pop('schedule'); json.dump(m, open(sys.argv[2], 'w'))" "$layer_file" "$identity_file" ||
      fail "could not write a physiology that changes nothing"
  else
    input=population option=--population layer_file=$data/population.json identity_file=$work/identity.json
    tables=(patients.csv)
    python3 -c "import json,sys; m=json.load(open(sys.argv[1])); m['rules']['values'] = []; \
m['rules']['responses'] = []; json.dump(m, open(sys.argv[2], 'w'))" "$layer_file" "$identity_file" ||
      fail "could not write a population without rules"
  fi
  gen "$work/plain" "${small[@]}" --jobs 2
  gen "$work/m0" "${small[@]}" --jobs 1 "$option" "$identity_file"
  gen "$work/m1" "${small[@]}" --jobs 1 "$option" "$layer_file"
  for part in part-00000 part-00001 part-00002; do
    for table in surgeries.csv profiles.csv events.csv.gz series.csv.gz; do
      cmp -s "$work/plain/$part/$table" "$work/m0/$part/$table" || fail "$part/$table differs with $option"
    done
    for table in "${tables[@]}"; do
      [ -s "$work/m1/$part/$table" ] || fail "$part/$table is missing or empty"
      [ "$table" = series.csv.gz ] || [ ! -e "$work/plain/$part/$table" ] || fail "$part/$table written without $option"
    done
  done
  python3 -c "import json,sys; a, b = (json.load(open(f)) for f in sys.argv[1:3]); del a['inputs'][sys.argv[3]]; \
sys.exit(a != b)" "$work/m0/manifest.json" "$work/plain/manifest.json" "$input" ||
    fail "the manifests differ by more than inputs.$input"
  "$cohort" verify "$work/m1" >/dev/null || fail "verify refused a data set with the $input's tables"
  gen "$work/m2" "${small[@]}" --jobs 3 "$option" "$layer_file"
  same "$work/m1" "$work/m2"
  for shard in 0/3 1/3 2/3; do gen "$work/ms" "${small[@]}" --jobs 1 --shard "$shard" "$option" "$layer_file"; done
  same "$work/m1" "$work/ms"
  big=(--surgeries 12 --profiles 8 --block 1 --period 30 --seed 3 --jobs 2 --quiet "$option" "$layer_file")
  gen "$work/ref" "${big[@]}"
  "$cohort" generate --out "$work/run" "${big[@]}" &
  pid=$!
  for _ in $(seq 3000); do
    [ -n "$(ls -d "$work/run"/part-????? 2>/dev/null)" ] && break
    sleep 0.01
  done
  kill -9 "$pid" 2>/dev/null || fail "the run ended before it was killed"
  wait "$pid" 2>/dev/null
  gen "$work/run" "${big[@]}"
  same "$work/ref" "$work/run"

  if [ "$case" = physiology ]; then
    # The layer changes the true values: the series differ from those without it.
    cmp -s "$work/plain/part-00000/series.csv.gz" "$work/m1/part-00000/series.csv.gz" &&
      fail "the physiology left the series as they were"
    # A physiology file at fault: the file and the member, before any folder is made.
    while IFS='|' read -r edit message; do
      python3 -c "import json,sys; \
m = json.loads(''.join(l for l in open(sys.argv[1]) if not l.startswith('//'))); $edit; \
json.dump(m, open(sys.argv[2], 'w'))" "$layer_file" "$work/bad.json" || fail "$edit: could not edit the physiology file"
      status_and_message 2 "ERROR: the physiology file $work/bad.json: $message" \
        "$cohort" generate --out "$work/bad" --physiology "$work/bad.json" --quiet
      [ ! -e "$work/bad" ] || fail "$edit: a bad physiology file made the folder"
    done <<'TABLE'
m['parameters']['systolic'] = 'SAP'|member "parameters.systolic" is "SAP", not a parameter of the data set
m['sensitivities'][1]['events'] = ['Propofol']|member "sensitivities[1].events" names "Propofol", already of an earlier class
m['sensitivities'][1]['mean'] = {'TOF': 1.2}|member "sensitivities[1].mean.TOF" names a parameter that is not among the class's parameters
m['sensitivities'][1]['mean'] = {'PAM': 0}|member "sensitivities[1].mean.PAM" is 0, not a number from 0.1 to 10
m['block']['hill'] = 0|member "block.hill" is 0, not a number from 0.1 to 20
m['drift']['pressure']['source'] = 'someone2030'|member "drift.pressure.source" is "someone2030": each source is a key
m['baroreflex']['gian'] = 1|member "baroreflex.gian" is not a member of the physiology file
m['block']['reversal']['events'] = ['Atracurium']|member "block.reversal.events" names "Atracurium", already in "block.relaxants[0].events"
m['schedule']['starts'][0]['minutes'] = [1.5, 3]|member "schedule.starts[0].minutes" is [1.5,3], not whole minutes
m['schedule']['stops'][1]['at'] = 7|member "schedule.stops[1].at" is 7, not a text
TABLE
  fi

  # A part that lost a table of the layer, a folder made with or without the layer: named.
  last=${tables[-1]}
  rm "$work/ms/part-00001/$last"
  status_and_message 2 "ERROR: part-00001 $last is missing" "$cohort" verify "$work/ms"
  status_and_message 2 "ERROR: $work/plain holds a data set made with other options or inputs: inputs.$input is absent there, \"" \
    "$cohort" generate --out "$work/plain" "${small[@]}" "$option" "$layer_file"
  status_and_message 2 "ERROR: $work/m1 holds a data set made with other options or inputs: inputs.$input is \"" \
    "$cohort" generate --out "$work/m1" "${small[@]}"
  status_and_message 1 "ERROR: $option: the" "$cohort" generate --out "$work/files" --layout files "$option" "$layer_file" --quiet
  [ ! -e "$work/files" ] || fail "a refused $option made its folder"

  if [ "$case" = patients ]; then
    # Both layers: the patients beside the monitor's tables, the same patients as without the monitor.
    gen "$work/both" "${small[@]}" --jobs 2 --monitor "$monitor_file" --population "$layer_file"
    "$cohort" verify "$work/both" >/dev/null || fail "verify refused a data set with both layers"
    for part in part-00000 part-00001 part-00002; do
      for table in monitor.csv.gz monitor_profiles.csv episodes.csv.gz surgeries.csv profiles.csv series.csv.gz; do
        [ -s "$work/both/$part/$table" ] || fail "$part/$table is missing with both layers"
      done
      for table in patients.csv profiles.csv series.csv.gz; do
        cmp -s "$work/m1/$part/$table" "$work/both/$part/$table" || fail "$part/$table differs with the monitor on"
      done
    done
    # A population file at fault: the file and the member, before any folder is made.
    python3 -c "import json,sys; m=json.load(open(sys.argv[1])); m['asa']['shares'][0][0] = 2; \
json.dump(m, open(sys.argv[2], 'w'))" "$layer_file" "$work/bad.json" || fail "could not edit the population file"
    status_and_message 2 "ERROR: the population file $work/bad.json: member \"asa.shares[0]\" is 2, not a number from 0 to 1" \
      "$cohort" generate --out "$work/bad" --population "$work/bad.json" --quiet
    [ ! -e "$work/bad" ] || fail "a bad population file made the folder"
    status_and_message 2 "ERROR: cannot read the population file $work/none.json: No such file or directory" \
      "$cohort" generate --out "$work/bad" --population "$work/none.json" --quiet
  else

  # A monitor file at fault: the file and the member, before any folder is made.
  # jq-free edits: python3 rewrites one member | start of the message after the file's name
  while IFS='|' read -r edit message; do
    [ -z "$edit" ] && continue
    python3 -c "import json,sys; m=json.load(open(sys.argv[1])); $edit; json.dump(m, open(sys.argv[2], 'w'))" \
      "$monitor_file" "$work/bad.json" || fail "$edit: could not edit the monitor file"
    status_and_message 2 "ERROR: the monitor file $work/bad.json: $message" \
      "$cohort" generate --out "$work/bad" --monitor "$work/bad.json" --quiet
    [ ! -e "$work/bad" ] || fail "$edit: a bad monitor file made the folder"
  done <<'TABLE'
del m['cuff']|member "cuff" is missing
m['arterial_line']['probability'] = 1.5|member "arterial_line.probability" is 1.5, not a number from 0 to 1
m['artefacts'][0]['kind'] = 'Flush'|member "artefacts[0].kind" is "Flush", not one lower-case word
m['artefacts'][0]['channel'] = 'Vt'|member "artefacts[0].channel" is "Vt", not a monitored parameter
m['artefacts'][5]['shape'] = 'damped'; m['artefacts'][5]['factor'] = [0.5, 0.6]; del m['artefacts'][5]['amount']|member "artefacts[5].shape" is "damped", which acts on the pressures only
m['parameters']['Spo2'] = m['parameters']['FC']|member "parameters.Spo2" names no parameter of the data set nor of the model
m['parameters']['SpO2']['noise'] = 1|member "parameters.SpO2.noise" is not a member of the monitor file
m['parameters']['TOF']['cycle_s'] = 0.5|member "parameters.TOF.cycle_s" is 0.5, not a number from 1 to 3600
m['parameters']['PAM']['cycle_s'] = 60|member "parameters.PAM.cycle_s" is set on a pressure
m['cuff']['cycles_s'] = {'20': 1}|member "cuff.cycles_s.20" names no cycle
m['window']['start_delay_s'] = [60, 0]|member "window.start_delay_s" is [60,0], not [low, high]
m['hypotension']['source'] = 'someone2030'|member "hypotension.source" is "someone2030": each source is a key
m['cuff']['gap_every'] = 3|member "cuff.gap_every" is not a member of the monitor file
m['artefacts'][0]['kind'] = 'nan'|member "artefacts[0].kind" is "nan", which pandas reads as a missing value
m['artefacts'][0]['kind'] = 'null'|member "artefacts[0].kind" is "null", which pandas reads as a missing value
m['artefacts'][0]['kind'] = 'a' * 100000|member "artefacts[0].kind" is a word of 100000 letters, longer than 32
m['cuff']['cycles_s'] = {'180': 1e308, '300': 1e308}|member "cuff.cycles_s.180" is 1e+308, not a weight (a number from 0 to 1e+06)
m['pressures']['systolic'], m['pressures']['diastolic'] = 'PAD', 'PAS'|member "pressures" maps systolic, mean and diastolic to PAD, PAM and PAS, not to PAS, PAM and PAD
m['cuff']['error']['between_share'] = 1.5|member "cuff.error.between_share" is 1.5, not a number from 0 to 1
m['cuff']['error']['autocorrelation'] = 1|member "cuff.error.autocorrelation" is 1, not a number from 0 to 0.999
del m['cuff']['error']['systolic_crossover']|member "cuff.error.systolic_crossover" is missing
m['cuff']['error']['lag'] = 1|member "cuff.error.lag" is not a member of the monitor file
m['parameters']['PAD']['cuff_error_sd'] = 20|member "cuff.error" cannot give the cuff_error_sd of the systolic, mean and diastolic (14.9, 7.1, 20)
m['parameters']['PAS']['cuff_error_sd'] = 1|member "cuff.error" cannot give the cuff_error_sd of the systolic, mean and diastolic (1, 7.1, 6)
m['arterial_line']['form_factor'] = [0.4, 0.3]|member "arterial_line.form_factor" is [0.4,0.3], not [low, high]
m['artefacts'][5]['per_hour'] = 1|member "artefacts[5].per_hour" is set beside "phases", which give the rate of each phase
m['artefacts'][5]['phases'] = []|member "artefacts[5].phases" is not an array of 1 to 20 phases
m['artefacts'][5]['phases'][0]['per_reading'] = 0.1|member "artefacts[5].phases[0].per_reading" is not a member of the monitor file
del m['artefacts'][5]['phases'][0]['from']|member "artefacts[5].phases[0].from" is missing
m['artefacts'][5]['phases'][0]['to'] = 'Skin incision'|member "artefacts[5].phases[0].to" is the event of "from": the phase would be empty
m['parameters']['temp']['shown_after'] = 3|member "parameters.temp.shown_after" is 3, not
m['artefacts'][4]['ramp_s'] = 2|member "artefacts[4].ramp_s" is set on an artefact whose shape is not level
m['artefacts'][0]['ramp_s'] = -1|member "artefacts[0].ramp_s" is -1, not a number from 0 to 3600
m['artefacts'][0]['cuff_arm'] = 0.5|member "artefacts[0].cuff_arm" is set on the pressures
m['artefacts'][6]['cuff_arm'] = 0.5|member "artefacts[6].per_hour" is set beside "cuff_arm", whose onsets are the cuff's inflations
m['artefacts'][6]['cuff_arm'] = 0.5; del m['artefacts'][6]['per_hour']|member "artefacts[6].per_reading" is missing
TABLE
  status_and_message 2 "ERROR: cannot read the monitor file $work/none.json: No such file or directory" \
    "$cohort" generate --out "$work/bad" --monitor "$work/none.json" --quiet
  # A window that a profile's events close before they open it: named with the unit, no part left.
  python3 -c "import json,sys; m=json.load(open(sys.argv[1])); m['window']['end_at'] = m['window']['start_after'][0]; \
m['window']['start_after'] = ['Sign out']; json.dump(m, open(sys.argv[2], 'w'))" "$monitor_file" "$work/closed.json" ||
    fail "could not write a closed window"
  "$cohort" generate --out "$work/closed" "${small[@]}" --monitor "$work/closed.json" 2>"$work/err.txt"
  [ $? = 2 ] && grep -q "^ERROR: surgery 1 (ORDALYS_SEED=[0-9]*), profile 1 (VITALYS_SEED=[0-9]*): the monitor file $work/closed.json: member \"window.end_at\": .* s, before the last of \"window.start_after\" at [0-9]* s: the monitor would show nothing\$" "$work/err.txt" ||
    fail "a closed window: $(cat "$work/err.txt")"
  no_part_left "$work/closed"
  fi
  ;;

finer_periods)
  # Periods that vitalys does not take: a data set is made, verified, sampled at its period, with the
  # monitor's autocorrelation over a period shorter than 30 s; its manifest names the period.
  for period in 5 10 15; do
    gen "$work/t$period" --surgeries 2 --profiles 2 --period "$period" --seed 5 --quiet --monitor "$data/../monitor.json"
    "$cohort" verify "$work/t$period" >/dev/null || fail "verify refused the data set at $period s"
    grep -q "\"period\": $period" "$work/t$period/manifest.json" || fail "the manifest at $period s does not hold its period"
    steps=$(zcat "$work/t$period/part-00000/series.csv.gz" |
      awk -F, 'NR > 1 && $3 >= 0 { if ($2 == p && $1 == s) print $3 - t; s = $1; p = $2; t = $3 }' | sort -u | tr '\n' ' ')
    [ "$steps" = "$period " ] || fail "series steps at $period s: $steps"
    rows=$(zcat "$work/t$period/part-00000/monitor.csv.gz" | wc -l)
    [ "$rows" -gt 100 ] || fail "the monitor's table at $period s has $rows lines"
  done
  ;;

bad_options)
  # option arguments | status | start of standard error
  while IFS='|' read -r args status message; do
    [ -z "$args" ] && continue
    read -ra argv <<<"$args"
    status_and_message "$status" "$message" "$cohort" "${argv[@]}"
  done <<TABLE
generate --out $work/o --surgeries 0|1|ERROR: --surgeries: Value 0 not in range
generate --out $work/o --profiles x|1|ERROR: --profiles: Value x not in range
generate --out $work/o --period 45|1|ERROR: --period: 45 s is not a sampling period of a data set (5 10 15 30 60 90 120 150 180 360)
generate --out $work/o --shard 3/3|1|ERROR: --shard: "3/3": the shard number I must be below the number of shards N
generate --out $work/o --shard 1|1|ERROR: --shard: "1" is not I/N
generate --out $work/o --layout wide|1|ERROR: --layout: wide not in
generate --out $work/o --frobnicate|1|ERROR: The following argument was not expected: --frobnicate
generate --out $work/o --surgeries|1|ERROR: --surgeries: 1 required
generate --surgeries 2|1|ERROR: --out is required
verify|1|ERROR: DIR is required
generate --out $work/o --seed -1|1|ERROR: --seed: "-1" is not a decimal number from 0 to 18446744073709551615
generate --out $work/o --seed 18446744073709551616|1|ERROR: --seed: "18446744073709551616" is not a decimal number
generate --out $work/o --seed 0x10|1|ERROR: --seed: "0x10" is not a decimal number
task forecast $work/d --out $work/o|1|ERROR: NAME: forecast not in {hypotension,artefact}
task hypotension $work/d|1|ERROR: --out is required
task hypotension --out $work/o|1|ERROR: DIR is required
task hypotension $work/d --out $work/o --horizon|1|ERROR: --horizon: 1 required
TABLE
  # An empty value names no file or folder, whatever the option.
  for option in --out --grammar --patient --intervals --drugs --gestures --descriptors --protocol --monitor --population; do
    status_and_message 1 "ERROR: $option: an empty value names no file or folder" \
      "$cohort" generate --out "$work/o" "$option" "" --quiet
  done
  status_and_message 1 "ERROR: DIR: an empty value names no file or folder" "$cohort" verify ""
  status_and_message 1 "ERROR: --out: an empty value names no file or folder" "$cohort" task hypotension "$work/d" --out ""
  [ ! -e "$work/o" ] || fail "a refused command line made its output folder"
  # The help on a standard output that cannot be written is a failure, not a finished run.
  "$cohort" --help >/dev/full 2>"$work/err.txt"
  status=$?
  [ "$status" = 2 ] && [ "$(cat "$work/err.txt")" = "ERROR: standard output could not be written" ] ||
    fail "--help on a full standard output: status $status, $(cat "$work/err.txt")"
  ;;

bad_inputs)
  status_and_message 2 "ERROR: cannot read the grammar file $work/none.json: No such file or directory" \
    "$cohort" generate --out "$work/o1" --grammar "$work/none.json" --quiet
  [ ! -e "$work/o1" ] || fail "a missing input made the output folder"
  status_and_message 2 "ERROR: cannot read the drug database folder $work/nodb:" \
    "$cohort" generate --out "$work/o1" --drugs "$work/nodb" --quiet
  printf '{"A_I_enter": ' >"$work/broken.json"
  status_and_message 2 "ERROR: grammar file \"$work/broken.json\": [json.exception.parse_error" \
    "$cohort" generate --out "$work/o1" --grammar "$work/broken.json" --quiet
  # A protocol file that breaks a rule: the file and the member, before any part.
  sed 's/"time_limit_s": 10800,//' "$data/protocol.json" >"$work/protocol.json"
  status_and_message 2 "ERROR: protocol file \"$work/protocol.json\": member \"time_limit_s\": is missing" \
    "$cohort" generate --out "$work/o1" --protocol "$work/protocol.json" --quiet
  [ ! -e "$work/o1" ] || fail "a bad protocol file made the output folder"
  printf '#FC_base_values\n50 60\n' >"$work/intervals.txt"
  status_and_message 2 "ERROR: the interval file $work/intervals.txt: " \
    "$cohort" generate --out "$work/o1" --intervals "$work/intervals.txt" --quiet
  # What vitalys only reports or lets through is refused with its line: a misspelt begin tag, a
  # derivation that raises a source of another.
  i=$work/intervals_begin.txt
  sed 's/#FC_begin_values/#FC_bgin_values/' "$data/intervals.txt" >"$i"
  status_and_message 2 "ERROR: the interval file $i: parameter file \"$i\", line 3: \"#FC_bgin_values\" is not the tag line \"#FC_begin_values\"" \
    "$cohort" generate --out "$work/o1" --intervals "$i" --quiet
  i=$work/intervals_derived.txt
  { cat "$data/intervals.txt"; printf '#derived FR from PAD FeCO2\nform_factor 0.5 0.5\nmin_difference 80\n'; } >"$i"
  status_and_message 2 "ERROR: the interval file $i: parameter file \"$i\", line 45: the derivations of PAM and FR both use PAD, which one of them raises" \
    "$cohort" generate --out "$work/o1" --intervals "$i" --quiet
  [ ! -e "$work/o1" ] || fail "a refused interval file made the output folder"
  # JSON files beyond what any reader takes: nested 100,000 deep, a key twice; refused whole, no crash.
  python3 - "$data/../monitor.json" "$data/population.json" "$work" <<'PY'
import sys
monitor, population, work = sys.argv[1:]
text = open(monitor).read()
i = text.index('{') + 1
open(work + '/m_deep.json', 'w').write(text[:i] + '"deep": ' + '[' * 100000 + ']' * 100000 + ',' + text[i:])
text = open(population).read()
i = text.index('{') + 1
open(work + '/p_twice.json', 'w').write(text[:i] + '"format": 1,' + text[i:])
PY
  status_and_message 2 "ERROR: the monitor file $work/m_deep.json: has objects and arrays nested deeper than 64 levels" \
    "$cohort" generate --out "$work/o1" --monitor "$work/m_deep.json" --quiet
  status_and_message 2 "ERROR: the population file $work/p_twice.json: gives the key \"format\" twice in one object" \
    "$cohort" generate --out "$work/o1" --population "$work/p_twice.json" --quiet
  [ ! -e "$work/o1" ] || fail "a refused JSON file made the output folder"
  # A drawn identifier without its database file: named with the surgery and its seed.
  cp -R "$db/drugs" "$work/drugs"
  rm "$work/drugs/prop01.bin"
  status_and_message 2 "ERROR: surgery 1 (ORDALYS_SEED=$(surgery_seed 1 1)): the drawn sequence cannot be exported: no database file for ADG-prop01" \
    "$cohort" generate --out "$work/o2" --drugs "$work/drugs" --surgeries 2 --profiles 2 --quiet
  no_part_left "$work/o2"
  # A model error inside a profile (a maintenance template missing): the unit and both seeds.
  cp -R "$db/drugs" "$work/drugs2"
  rm "$work/drugs2/alfeb01.bin"
  status_and_message 2 "ERROR: surgery 1 (ORDALYS_SEED=$(surgery_seed 1 1)), profile 1 (VITALYS_SEED=$(profile_seed 1 1 1)): " \
    "$cohort" generate --out "$work/o3" --drugs "$work/drugs2" --surgeries 2 --profiles 2 --jobs 2 --quiet
  no_part_left "$work/o3"
  # The run failed before its first part: it took its manifest back, and the corrected command works in
  # the same folder.
  "$cohort" generate --out "$work/o3" --surgeries 2 --profiles 2 --jobs 2 --quiet 2>"$work/err.txt" ||
    fail "the corrected command failed in the folder of the failed run: $(cat "$work/err.txt")"
  # A folder whose manifest stays with no part (--prepare-only here) says how to start again.
  gen "$work/o4" --surgeries 2 --profiles 2 --prepare-only --quiet
  status_and_message 2 "ERROR: $work/o4 holds a data set made with other options or inputs: options.profiles is 2 there, 3 now; no part of it was made: remove $work/o4 (or give another --out) to make the data set with these" \
    "$cohort" generate --out "$work/o4" --surgeries 2 --profiles 3 --quiet
  # A grammar of another surgery without its protocol: the message names the protocol used and the
  # option; the corrected command then works in the same folder.
  c=$data/../cholecystectomy cdb=$db/../cholecystectomy
  if [ -d "$cdb/drugs" ]; then
    chole=(--grammar "$c/grammar.json" --patient "$c/patient.txt" --intervals "$c/intervals.txt" --drugs "$cdb/drugs"
           --gestures "$cdb/gestures" --descriptors "$cdb/descriptors" --surgeries 2 --profiles 1 --jobs 1 --quiet)
    status_and_message 2 "ERROR: surgery 1 (ORDALYS_SEED=$(surgery_seed 1 1)), profile 1 (VITALYS_SEED=$(profile_seed 1 1 1)): the event at index " \
      "$cohort" generate --out "$work/chole" "${chole[@]}"
    grep -qF '(protocol "unilateral hernia repair", the built-in one: no --protocol was given; --protocol FILE chooses the protocol of the grammar'"'"'s surgery)' \
      "$work/err.txt" || fail "no hint of --protocol: $(cat "$work/err.txt")"
    "$cohort" generate --out "$work/chole" "${chole[@]}" --protocol "$c/protocol.json" 2>"$work/err.txt" ||
      fail "the command with its protocol failed in the same folder: $(cat "$work/err.txt")"
  fi
  # A folder made with other options or inputs is refused, naming the first difference.
  gen "$work/set" --surgeries 2 --profiles 1 --quiet
  status_and_message 2 "ERROR: $work/set holds a data set made with other options or inputs: options.surgeries is 2 there, 3 now" \
    "$cohort" generate --out "$work/set" --surgeries 3 --profiles 1 --quiet
  cp "$data/intervals.txt" "$work/intervals2.txt" && echo >>"$work/intervals2.txt"
  status_and_message 2 "ERROR: $work/set holds a data set made with other options or inputs: inputs.intervals is " \
    "$cohort" generate --out "$work/set" --surgeries 2 --profiles 1 --intervals "$work/intervals2.txt" --quiet
  mkdir -p "$work/other" && echo data >"$work/other/notes.txt"
  status_and_message 2 "ERROR: $work/other is not empty and holds no manifest.json" \
    "$cohort" generate --out "$work/other" --quiet
  ;;

full_disk)
  # A disk that fills up midway: the message names the file, the run fails, no part is left.
  # Needs a small tmpfs (root in a container that allows mounts); skipped otherwise.
  mkdir -p "$work/disk"
  mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null || exit 77
  trap 'umount "$work/disk"; rm -rf "$work"' EXIT
  status_and_message 2 "ERROR: " "$cohort" generate --out "$work/disk/set" --surgeries 6 --profiles 20 --block 3 --jobs 2 --quiet
  grep -q "No space left on device" "$work/err.txt" || fail "the reason is not named: $(cat "$work/err.txt")"
  no_part_left "$work/disk/set"
  ;;

*)
  echo "unknown case $case"
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $case"
