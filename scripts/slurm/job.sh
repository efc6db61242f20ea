#!/usr/bin/env bash
# The batch script of the jobs that scripts/slurm/submit.sh submits; sbatch runs it on a compute node.
#
#   job.sh generate COHORT OUT_DIR TASKS [cohort options]   one task of the array: shard
#                                                          $SLURM_ARRAY_TASK_ID/TASKS, a worker per core
#   job.sh verify COHORT OUT_DIR                           the check of the whole data set
#
# TASKS is passed rather than read from SLURM_ARRAY_TASK_COUNT so that a task submitted again alone
# (an array of one index) still makes its own shard of the whole.
set -euo pipefail

mode=$1 cohort=$2 out=$3
shift 3
echo "$(date -u '+%Y-%m-%dT%H:%M:%SZ') job ${SLURM_JOB_ID:-?} on $(hostname -s): $mode $out"
case "$mode" in
  generate)
    tasks=$1
    shift
    # The cores Slurm gave the task (--cpus-per-task); cohort's own default would be every core of
    # the node, whatever the allocation.
    cores=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-1}}
    exec "$cohort" generate --out "$out" --shard "$SLURM_ARRAY_TASK_ID/$tasks" --jobs "$cores" "$@"
    ;;
  verify)
    exec "$cohort" verify "$out"
    ;;
  *)
    echo "job.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
