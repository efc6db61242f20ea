#!/usr/bin/env bash
# Makes a cohort data set on a Slurm cluster: an array job of TASKS tasks, task I running
# `cohort generate --out OUT_DIR --shard I/TASKS --jobs <its cores> [cohort options]`, and a job that
# runs `cohort verify OUT_DIR` once every task has succeeded (afterok).
#
#   scripts/slurm/submit.sh [submit options] OUT_DIR TASKS [cohort options]
#
# Submit options (before OUT_DIR):
#   --partition P        sbatch --partition, for both jobs (default: sbatch's, or SBATCH_PARTITION)
#   --time T             sbatch --time, for both jobs
#   --account A          sbatch --account, for both jobs
#   --cpus-per-task C    cores of each task, and so its cohort --jobs (default 1)
#   --sbatch OPTION      any other sbatch option for both jobs, e.g. --sbatch --mem=8G (repeatable)
#   --logs DIR           the jobs' logs (default: OUT_DIR.logs, beside the data set)
#   --only LIST          submit only these tasks of the array (sbatch --array syntax, e.g. 2 or 0,3-4),
#                        each still making its own shard of TASKS: how a failed task is run again
#
# sbatch's own SBATCH_* environment variables apply as usual. The cohort options are those of
# `cohort generate` except --out, --shard and --jobs, which are set here, and --prepare-only. The
# cohort program is build/cohort/cohort of this checkout, or $COHORT.
#
# OUT_DIR must be one folder that every compute node sees (the cluster's shared file system): each
# task writes its own parts into it. On a cluster of more than one node (in the partition used), a
# folder on a local file system type (ext4, xfs, btrfs, tmpfs, ...: `stat -f -c %T`) is refused;
# COHORT_OUT_SHARED=1 accepts it all the same (a local disk exported to the nodes). A one-node
# cluster shares any folder.
#
# Before submitting, `cohort generate --prepare-only` checks the options and inputs and writes the
# data set's manifest into OUT_DIR (it makes no part): a bad option, a missing input or a folder
# holding another data set is reported here and nothing is submitted.
#
# Exit statuses: 0 both jobs submitted; 1 bad arguments; 2 anything else (no sbatch, no cohort
# program, a folder the nodes cannot share, cohort refusing the data set, sbatch failing). Nothing is
# submitted unless the status is 0.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
arguments=("$@")

usage_error()
{
  echo "ERROR: $1" >&2
  echo "usage: scripts/slurm/submit.sh [--partition P] [--time T] [--account A] [--cpus-per-task C]" \
    "[--sbatch OPTION]... [--logs DIR] [--only LIST] OUT_DIR TASKS [cohort options]" >&2
  exit 1
}

# The message: the arguments joined by spaces.
fail()
{
  echo "ERROR: $*" >&2
  exit 2
}

is_count() { [[ $1 =~ ^[1-9][0-9]{0,8}$ ]]; }

# --- arguments ---
partition=${SBATCH_PARTITION:-} time_limit='' account='' cpus=1 logs='' only=''
sbatch_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --partition | --time | --account | --cpus-per-task | --sbatch | --logs | --only)
      [ $# -ge 2 ] || usage_error "$1 needs a value"
      case "$1" in
        --partition) partition=$2 ;;
        --time) time_limit=$2 ;;
        --account) account=$2 ;;
        --cpus-per-task) cpus=$2 ;;
        --sbatch) sbatch_options+=("$2") ;;
        --logs) logs=$2 ;;
        --only) only=$2 ;;
      esac
      shift 2
      ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'
      exit 0
      ;;
    --*) usage_error "unknown submit option $1 (cohort options come after OUT_DIR and TASKS)" ;;
    *) break ;;
  esac
done
submit_words=$((${#arguments[@]} - $#))
[ $# -ge 2 ] || usage_error "OUT_DIR and TASKS are required"
out=$1 tasks=$2
shift 2
cohort_options=("$@")

command -v sbatch >/dev/null 2>&1 ||
  fail "sbatch is not on PATH: run this on a machine that submits to the Slurm cluster" \
    "(or add Slurm's commands to PATH)"
is_count "$tasks" || usage_error "TASKS must be a whole number of tasks, 1 or more (not \"$tasks\")"
is_count "$cpus" || usage_error "--cpus-per-task must be a whole number, 1 or more (not \"$cpus\")"
[ -n "$out" ] || usage_error "OUT_DIR is empty"
if [ -n "$only" ]; then
  [[ $only =~ ^[0-9]{1,9}(-[0-9]{1,9})?(,[0-9]{1,9}(-[0-9]{1,9})?)*$ ]] ||
    usage_error "--only must list task numbers like 2 or 0,3-4 (not \"$only\")"
  for index in $(tr ',-' '  ' <<<"$only"); do
    [ "$((10#$index))" -lt "$tasks" ] 2>/dev/null ||
      usage_error "--only: task $index is not one of the $tasks tasks (0 to $((tasks - 1)))"
  done
fi
for option in "${cohort_options[@]}"; do
  case "$option" in
    --out | --out=* | --shard | --shard=* | --jobs | --jobs=*)
      usage_error "${option%%=*} is set by this script (OUT_DIR, the task number, --cpus-per-task); leave it out" ;;
    --prepare-only)
      usage_error "--prepare-only would make the tasks make no part; leave it out" ;;
  esac
done

cohort=${COHORT:-$root/build/cohort/cohort}
[ -f "$cohort" ] && [ -x "$cohort" ] ||
  fail "no cohort program at $cohort: build the project (scripts/build.sh) or set COHORT to the program"
cohort=$(realpath -- "$cohort")

# --- the folders: absolute, and shared by every node of the partition ---
out=$(realpath -m -- "$out")
logs=$(realpath -m -- "${logs:-$out.logs}")

command -v sinfo >/dev/null 2>&1 || fail "sinfo is not on PATH (it tells how many nodes the cluster has)"
if ! node_list=$(sinfo --noheader --Node --format=%N ${partition:+--partition="$partition"} 2>&1); then
  fail "sinfo cannot list the cluster's nodes: $node_list"
fi
nodes=$(sort -u <<<"$node_list" | grep -c . || true)

# File system types (as `stat -f -c %T` names them) that live on one machine only.
local_types=" ext2/ext3 xfs btrfs tmpfs ramfs overlayfs zfs f2fs jfs reiserfs vfat msdos exfat fuseblk squashfs "

check_shared()
{
  local dir=$1 what=$2 existing=$1 type
  while [ ! -e "$existing" ]; do existing=$(dirname "$existing"); done
  type=$(stat -f -c %T -- "$existing") || fail "cannot tell the file system type of $existing"
  if [ "$nodes" -gt 1 ] && [[ $local_types == *" $type "* ]] && [ "${COHORT_OUT_SHARED:-}" != 1 ]; then
    fail "$what $dir is on a local file system ($type) and the cluster${partition:+ (partition $partition)}" \
      "has $nodes nodes: each node would see its own folder. Use a folder on the shared file system," \
      "or set COHORT_OUT_SHARED=1 if this one is shared all the same"
  fi
}
check_shared "$out" "the data set folder"
check_shared "$logs" "the log folder"

# --- the data set's manifest, made here: options and inputs checked before anything is submitted ---
if ! "$cohort" generate --out "$out" --prepare-only --jobs 1 --quiet "${cohort_options[@]}"; then
  fail "cohort refused the data set (above); nothing was submitted"
fi
mkdir -p -- "$logs" || fail "cannot make the log folder $logs"

# --- the two jobs ---
common=(--parsable)
[ -z "$partition" ] || common+=(--partition="$partition")
[ -z "$time_limit" ] || common+=(--time="$time_limit")
[ -z "$account" ] || common+=(--account="$account")
common+=("${sbatch_options[@]}")

array=$(sbatch "${common[@]}" --job-name=cohort-generate --array="${only:-0-$((tasks - 1))}" \
  --cpus-per-task="$cpus" --output="$logs/generate-%A_%a.log" \
  "$here/job.sh" generate "$cohort" "$out" "$tasks" "${cohort_options[@]}") ||
  fail "sbatch refused the array job; nothing was submitted"
array=${array%%;*}

if ! verify=$(sbatch "${common[@]}" --job-name=cohort-verify --dependency=afterok:"$array" \
  --kill-on-invalid-dep=yes --output="$logs/verify-%j.log" "$here/job.sh" verify "$cohort" "$out"); then
  scancel "$array" 2>/dev/null || true
  fail "sbatch refused the verify job; the array job $array was cancelled"
fi
verify=${verify%%;*}

# The command that submits one task again: these arguments without their --only, OUT_DIR absolute.
again=()
for ((i = 0; i < ${#arguments[@]}; i++)); do
  if [ "$i" -lt "$submit_words" ] && [ "${arguments[i]}" = --only ]; then
    ((++i))
  elif [ "$i" = "$submit_words" ]; then
    again+=("$out")
  else
    again+=("${arguments[i]}")
  fi
done

cat <<EOF
array job $array: ${only:+tasks $only of the }$tasks tasks of cohort generate into $out
  logs: $logs/generate-${array}_<task>.log
verify job $verify: cohort verify $out, once every task has succeeded
  log: $logs/verify-$verify.log
watch: squeue -j $array,$verify
       sacct -j $array,$verify --format=JobID,JobName,State,ExitCode,Elapsed   (with accounting)
a task I failed (the verify job is then cancelled): submit it again, with a new verify job, by
  $here/submit.sh --only I$(printf ' %q' "${again[@]}")
  it makes only its missing parts, and the data set ends identical
EOF
