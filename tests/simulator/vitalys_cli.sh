#!/usr/bin/env bash
# Command-line behaviour of vitalys: argument checks, exit statuses and exact console output.
#   vitalys_cli.sh VITALYS CASE
set -uo pipefail
vitalys=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run EXPECTED_STATUS ARGS...: runs vitalys, keeps its outputs in out.txt / err.txt.
run() {
  local expected=$1; shift
  "$vitalys" "$@" >out.txt 2>err.txt
  local status=$?
  [ "$status" -eq "$expected" ] || fail "vitalys $* ended with $status, expected $expected"
}
expect_stdout() { printf '%s' "$1" >expected.txt; cmp -s expected.txt out.txt || { fail "stdout differs"; diff expected.txt out.txt | head -20; }; }
expect_stderr() { printf '%s' "$1" >expected.txt; cmp -s expected.txt err.txt || { fail "stderr differs"; diff expected.txt err.txt | head -20; }; }
expect_no_files() { [ -z "$(ls -A out 2>/dev/null)" ] || fail "files were written: $(ls out)"; }

usage=$'\n Usage: ./vitalys event_seq_file parameter_file drug_evnt_database_path sampling_freq output_dir nb_profiles \n\n'
usage+=$'  *event_seq_file: a binary file containing the sequence of events occuring during the surgery \n'
usage+=$'\n'
usage+=$'  *parameter_file: a text file which contains the intervals of base values and begin values of patient parameters.'
usage+=$'The format of this file is the following: \n'
usage+=$'\t #X_base_values \n\t min_val max_val \n'
usage+=$'\t #X_begin_values \n\t min_val max_val \n'
usage+=$'  where X in [FC, PAS, PAM, PAD, temp] \n'
usage+=$'\n'
usage+=$'  *drug_evnt_database_path: the path of drug events database to be used to perform "entretien" \n'
usage+=$'\n'
usage+=$'  *sampling_freq: the sampling frequency of the simulated time series depicted the dynamics of patient parameters. '
usage+=$'Can take values 30, 60, 90 120, 150, 180 and 360, expressed in second \n'
usage+=$'\n'
usage+=$'  *output_dir: the directory in which the simulator\'s output files are saved \n'
usage+=$'\n'
usage+=$'  *nb_profiles: the number of profile to generate \n'
usage+=$'\n'

period_error=$'======================COMMAND LINE PARAMETERS======================\n'
period_error+=$'ERROR: The given sampling_freq value is incorrect.Can take values 30, 60, 90 120, 150, 180 and 360, expressed in second. \n'

mkdir out
case $case_name in
  usage)
    # Any count of arguments but six; nothing is read.
    for args in "" "a b c 60 out/" "a b c 60 out/ 1 extra"; do
      # shellcheck disable=SC2086
      run 1 $args
      expect_stdout "$usage"
      expect_stderr ""
    done
    ;;
  sampling_period)
    for period in 45 361 0 -60 29 " 45"; do
      run 1 seq.bin params.txt db/ "$period" out/ 1
      expect_stdout "$period_error"
      expect_stderr ""
    done
    expect_no_files
    ;;
  accepted_periods)
    # Accepted periods with no profile to make: no output at all, status 0.
    for period in 30 60 90 120 150 180 360 60s " 90" +120; do
      run 0 seq.bin params.txt db/ "$period" out/ 0
      expect_stdout ""
      expect_stderr ""
    done
    ;;
  no_profiles)
    for count in 0 -1 -2147483648 " 0" 0x5; do
      run 0 missing.bin missing.txt db/ 60 out/ "$count"
      expect_stdout ""
      expect_stderr ""
    done
    expect_no_files
    ;;
  not_numbers)
    # Arguments that hold no number are refused on standard output with status 1; the period is
    # checked before the number of profiles is read.
    run 1 seq.bin params.txt db/ abc out/ 1
    expect_stdout $'ERROR: sampling_freq must be a decimal integer, not "abc"\n'
    run 1 seq.bin params.txt db/ "" out/ 1
    expect_stdout $'ERROR: sampling_freq must be a decimal integer, not ""\n'
    run 1 seq.bin params.txt db/ 99999999999 out/ 1
    expect_stdout $'ERROR: sampling_freq "99999999999" is out of the range of an int\n'
    run 1 seq.bin params.txt db/ 45 out/ abc
    expect_stdout "$period_error"
    run 1 seq.bin params.txt db/ 60 out/ many
    expect_stdout $'ERROR: nb_profiles must be a decimal integer, not "many"\n'
    run 1 seq.bin params.txt db/ 60 out/ 3000000000
    expect_stdout $'ERROR: nb_profiles "3000000000" is out of the range of an int\n'
    expect_no_files
    ;;
  seed_variable)
    # VITALYS_SEED: a decimal number seeds the generator; an empty value counts as absent;
    # anything else is refused before the arguments are looked at.
    for seed in abc -1 12x 4294967296 " 1"; do
      VITALYS_SEED=$seed run 1
      expect_stdout "ERROR: VITALYS_SEED must be a decimal number from 0 to 4294967295, not \"$seed\""$'\n'
    done
    for seed in "" 0 4294967295; do
      VITALYS_SEED=$seed run 1
      expect_stdout "$usage"
    done
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

[ "$failures" -eq 0 ] && echo "PASS: $case_name"
exit $((failures > 0))
