#!/usr/bin/env bash
# scripts/slurm/submit.sh without a cluster: fake sbatch, scancel and sinfo that record their calls,
# and a stat that reports the file system type asked for. Every refused command line must say what is
# wrong on standard error, end non-zero and submit nothing; accepted ones submit the two jobs.
#
#   submit_bad_inputs.sh SUBMIT_SH COHORT
set -euo pipefail
submit=$1 cohort=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail()
{
  echo "FAIL: $*" >&2
  exit 1
}

# The commands the script may use, without Slurm's: a PATH on which sbatch can be absent.
mkdir "$work/tools" "$work/fake"
for program in bash cat date dirname grep hostname mkdir realpath sed sort tr; do
  ln -s "$(command -v "$program")" "$work/tools/$program"
done
real_stat=$(command -v stat)
cat >"$work/fake/sbatch" <<'EOF'
#!/bin/bash
echo "sbatch $*" >>"$CALLS"
echo "$((40 + $(grep -c '^sbatch' "$CALLS")));cluster"
EOF
cat >"$work/fake/scancel" <<'EOF'
#!/bin/bash
echo "scancel $*" >>"$CALLS"
EOF
cat >"$work/fake/sinfo" <<'EOF'
#!/bin/bash
[ -z "${SINFO_ERROR:-}" ] || { echo "$SINFO_ERROR" >&2; exit 1; }
printf '%s\n' $NODES
EOF
cat >"$work/fake/stat" <<EOF
#!/bin/bash
if [ "\$1" = -f ]; then echo "\$FS_TYPE"; else exec "$real_stat" "\$@"; fi
EOF
chmod +x "$work"/fake/*
cp "$work/fake/sinfo" "$work/fake/stat" "$work/tools/"

# Runs submit.sh in a fresh folder with the environment given as NAME=VALUE words before --,
# defaults: two nodes, a shared file system type, the real cohort program, the fake sbatch.
run()
{
  local environment=(NODES="n1 n2" FS_TYPE=nfs COHORT="$cohort" PATH="$work/fake:$work/tools")
  while [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  shift
  case_dir=$(mktemp -d "$work/case.XXXXXX")
  : >"$case_dir/calls"
  set +e
  (cd "$case_dir" && env -i "${environment[@]}" CALLS="$case_dir/calls" /bin/bash "$submit" "$@" \
    >"$case_dir/stdout" 2>"$case_dir/stderr")
  status=$?
  set -e
}

# Refused: environment | arguments | status | the start of the error on standard error.
while IFS='|' read -r environment arguments expected message; do
  [ -n "$arguments" ] || continue
  eval "run $environment -- $arguments"
  what="submit.sh $arguments ($environment)"
  message=${message//'$work'/$work}
  message=${message//'$case_dir'/$case_dir}
  [ "$status" = "$expected" ] || fail "$what: status $status, not $expected; stderr: $(cat "$case_dir/stderr")"
  grep -qF -- "ERROR: $message" "$case_dir/stderr" ||
    fail "$what: stderr lacks \"ERROR: $message\": $(cat "$case_dir/stderr")"
  [ ! -s "$case_dir/calls" ] || fail "$what submitted: $(cat "$case_dir/calls")"
  [ ! -e "$case_dir/out" ] || fail "$what made the data set folder"
done <<'TABLE'
PATH="$work/tools"|out 3|2|sbatch is not on PATH
|out 0|1|TASKS must be a whole number of tasks, 1 or more (not "0")
|out -2|1|TASKS must be a whole number of tasks, 1 or more (not "-2")
|out 1.5|1|TASKS must be a whole number of tasks, 1 or more (not "1.5")
|out ''|1|TASKS must be a whole number of tasks, 1 or more (not "")
|out|1|OUT_DIR and TASKS are required
|--cpus-per-task 0 out 3|1|--cpus-per-task must be a whole number, 1 or more (not "0")
|--only 3 out 3|1|--only: task 3 is not one of the 3 tasks (0 to 2)
|--only 1- out 3|1|--only must list task numbers like 2 or 0,3-4 (not "1-")
|--frobnicate out 3|1|unknown submit option --frobnicate
|out 3 --jobs 4|1|--jobs is set by this script
|out 3 --shard=1/2|1|--shard is set by this script
|out 3 --out elsewhere|1|--out is set by this script
|out 3 --prepare-only|1|--prepare-only would make the tasks make no part
COHORT="$work/none/cohort"|out 3|2|no cohort program at $work/none/cohort: build the project
COHORT="$work/tools"|out 3|2|no cohort program at $work/tools
FS_TYPE=ext2/ext3|out 3|2|the data set folder $case_dir/out is on a local file system (ext2/ext3) and the cluster has 2 nodes
FS_TYPE=tmpfs|--partition big out 3|2|the data set folder $case_dir/out is on a local file system (tmpfs) and the cluster (partition big) has 2 nodes
SINFO_ERROR="slurm_load_partitions: Unable to contact slurm controller"|out 3|2|sinfo cannot list the cluster's nodes: slurm_load_partitions
|out 3 --period 7|2|cohort refused the data set (above); nothing was submitted
TABLE

# A folder that holds another data set is refused by cohort before anything is submitted.
run -- out 1 --surgeries 2
[ "$status" = 0 ] || fail "a first data set was refused: $(cat "$case_dir/stderr")"
(cd "$case_dir" && env -i PATH="$work/fake:$work/tools" NODES=n1 FS_TYPE=nfs COHORT="$cohort" \
  CALLS="$case_dir/calls2" /bin/bash "$submit" out 1 --surgeries 3 >/dev/null 2>"$case_dir/stderr") &&
  fail "a folder holding another data set was accepted"
grep -qF "options.surgeries is 2 there, 3 now" "$case_dir/stderr" || fail "no difference named: $(cat "$case_dir/stderr")"
[ ! -e "$case_dir/calls2" ] || fail "a folder holding another data set was submitted"

# Accepted: a shared type on two nodes, any type on one node, or a local type declared shared. The
# folder is made absolute, the manifest is written, and the two jobs are submitted with their options.
for environment in "FS_TYPE=nfs" "NODES=n1 FS_TYPE=ext2/ext3" "FS_TYPE=xfs COHORT_OUT_SHARED=1"; do
  eval "run $environment -- --partition p --cpus-per-task 2 --sbatch --mem=1G out 3 --surgeries 2 --quiet"
  [ "$status" = 0 ] || fail "($environment) refused: $(cat "$case_dir/stderr")"
  [ -f "$case_dir/out/manifest.json" ] || fail "($environment) no manifest was written"
  [ -z "$(ls "$case_dir/out" | grep -v manifest.json)" ] || fail "($environment) a part was made before submitting"
  job=$(dirname "$submit")/job.sh
  expected="sbatch --parsable --partition=p --mem=1G --job-name=cohort-generate --array=0-2 --cpus-per-task=2"
  expected+=" --output=$case_dir/out.logs/generate-%A_%a.log $job generate $(realpath "$cohort") $case_dir/out 3"
  expected+=" --surgeries 2 --quiet"
  expected+=$'\n'"sbatch --parsable --partition=p --mem=1G --job-name=cohort-verify --dependency=afterok:41"
  expected+=" --kill-on-invalid-dep=yes --output=$case_dir/out.logs/verify-%j.log $job verify $(realpath "$cohort")"
  expected+=" $case_dir/out"
  [ "$(cat "$case_dir/calls")" = "$expected" ] || fail "($environment) calls:
$(cat "$case_dir/calls")
expected:
$expected"
  grep -q '^array job 41: 3 tasks' "$case_dir/stdout" && grep -q '^verify job 42: ' "$case_dir/stdout" ||
    fail "($environment) the job ids are not printed: $(cat "$case_dir/stdout")"
done

# --only submits those tasks of the same array, with a verify job; a refused verify job cancels the array.
run -- --only 1,2 out 3
[ "$status" = 0 ] && grep -q -- '--array=1,2 ' "$case_dir/calls" || fail "--only 1,2: $(cat "$case_dir/calls")"
grep -q "generate $(realpath "$cohort") $case_dir/out 3\$" "$case_dir/calls" || fail "--only lost the task count"
# The command printed to submit a failed task again: the same arguments, OUT_DIR absolute, no other --only.
grep -qxF "  $(dirname "$submit")/submit.sh --only I $case_dir/out 3" "$case_dir/stdout" ||
  fail "the command to submit a task again: $(cat "$case_dir/stdout")"

cat >"$work/fake/sbatch" <<'EOF'
#!/bin/bash
echo "sbatch $*" >>"$CALLS"
case "$*" in *--dependency*) echo "sbatch: error: Invalid dependency" >&2; exit 1 ;; esac
echo 41
EOF
run -- out 3
[ "$status" = 2 ] && grep -qF "ERROR: sbatch refused the verify job; the array job 41 was cancelled" "$case_dir/stderr" ||
  fail "a refused verify job: status $status, $(cat "$case_dir/stderr")"
grep -q '^scancel 41$' "$case_dir/calls" || fail "the array job was not cancelled: $(cat "$case_dir/calls")"
echo "PASS"
