#!/usr/bin/env bash
# scripts/slurm/submit.sh on a real Slurm cluster of one node, started here for the test: its own
# munge key and socket, its own slurm.conf, ports, state, spool and logs, all in a folder this test
# owns. An array of 3 tasks makes a small data set of 3 parts, one task failing; that task submitted
# again alone, the verify job must succeed and every file must equal a one-process `cohort generate`
# run's. The daemons started here are stopped by their
# process ids whatever happens; no other process is touched (a system munged or slurmd may be running).
#
#   slurm_cluster.sh SUBMIT_SH COHORT
#
# Needs root (slurmd runs each job as its user) and the Debian packages slurm-wlm and munge
# (scripts/install-deps.sh); skips (77) without them.
set -euo pipefail
submit=$1 cohort=$2
export PATH="$PATH:/usr/sbin:/sbin"
# Only this cluster counts, whatever Slurm this runs under or next to.
for variable in $(compgen -e | grep -E '^(SLURM|SBATCH)_' || true); do
  unset "$variable"
done

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: a Slurm node runs its jobs as their users, which needs root"
  exit 77
fi
for program in munged slurmctld slurmd sbatch scontrol sinfo squeue scancel; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh installs slurm-wlm and munge)"
    exit 77
  fi
done

work=$(mktemp -d)
chmod 755 "$work"  # munged wants every folder above its socket searchable by all
mkdir -p "$work"/{munge,state,spool,log,run}
export SLURM_CONF=$work/slurm.conf
pids=()
submitted=()  # the ids of the jobs not yet seen to end

fail()
{
  echo "FAIL: $*" >&2
  for log in "$work"/log/* "$work"/munge/*.log "$work"/logs/*; do
    [ -f "$log" ] && { echo "----- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# Cancels the test's jobs while the controller still runs, then stops the daemons it started (the
# last started first), by their ids, and removes its folder.
cleanup()
{
  if [ ${#submitted[@]} -gt 0 ]; then
    scancel "${submitted[@]}" 2>/dev/null || true
    local list
    list=$(IFS=,; echo "${submitted[*]}")
    for _ in $(seq 40); do
      [ -z "$(squeue --noheader --jobs="$list" 2>/dev/null)" ] && break
      sleep 0.5
    done
  fi
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    if kill -TERM "$pid" 2>/dev/null; then
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Two TCP ports that nothing listens on or holds now, below the ephemeral range.
used_ports=" $(for table in /proc/net/tcp /proc/net/tcp6; do
  [ -r "$table" ] || continue
  tail -n +2 "$table" | while read -r _ address _; do echo $((16#${address##*:})); done
done | sort -u | tr '\n' ' ') "
pick_port()
{
  local port
  while :; do
    port=$((20000 + RANDOM % 12000))
    [[ $used_ports == *" $port "* ]] || break
  done
  used_ports+="$port "
  echo "$port"
}
controller_port=$(pick_port)
node_port=$(pick_port)

# munge: a key of its own, on a socket of its own.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.sock
munged --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" >"$work/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || fail "munged made no socket"

node=$(hostname -s)
memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
cat >"$SLURM_CONF" <<EOF
ClusterName=cohorttest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$node" -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 &
pids+=($!)

state=''
for _ in $(seq 120); do
  state=$(sinfo --noheader --Node --format=%t 2>/dev/null || true)
  [ "$state" = idle ] && break
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || fail "a daemon ended while the node came up (pid $pid)"
  done
  sleep 0.5
done
[ "$state" = idle ] || fail "the node is not idle after 60 s (state: ${state:-none})"

# Submits through submit.sh (arguments: its own), prints what it says and sets array and verify.
submit_jobs()
{
  local output
  output=$(COHORT=$cohort bash "$submit" "$@") || fail "submit.sh failed: $output"
  echo "$output"
  array=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$output")
  verify=$(sed -n 's/^verify job \([0-9]*\):.*/\1/p' <<<"$output")
  [ -n "$array" ] && [ -n "$verify" ] || fail "submit.sh printed no job ids"
  submitted+=("$array" "$verify")
}

# The states of a job (every task of an array), sorted, as "JobState=A JobState=B ".
job_state() { scontrol show job "$1" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | sort -u | tr '\n' ' '; }

wait_for_end()
{
  local state=''
  for _ in $(seq 600); do
    state=$(job_state "$1")
    if [ -n "$state" ] && ! grep -qE 'PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED|REQUEUE' <<<"$state"; then
      return
    fi
    sleep 0.5
  done
  fail "job $1 has not ended after 300 s: $state"
}

# The data set: 6 surgeries of 3 profiles in parts of 2 surgeries, so each task makes one part.
options=(--surgeries 6 --profiles 3 --block 2 --period 60 --seed 5)
cd "$work"

# First, task 1 fails: the jobs are held until a file stands where its part must go.
submit_jobs --sbatch --hold --logs "$work/logs" out 3 "${options[@]}"
touch out/part-00001
scontrol release "$array,$verify"
wait_for_end "$array"
wait_for_end "$verify"
[ "$(job_state "$array")" = 'JobState=COMPLETED JobState=FAILED ' ] || fail "tasks: $(job_state "$array")"
[ "$(job_state "$verify")" = 'JobState=CANCELLED ' ] || fail "verify after a failed task: $(job_state "$verify")"
grep -q '^ERROR: ' "$work/logs/generate-${array}_1.log" || fail "the failed task logged no error"

# Then that task alone, submitted again, finishes the data set.
rm out/part-00001
submit_jobs --only 1 --logs "$work/logs" out 3 "${options[@]}"
wait_for_end "$verify"
[ "$(job_state "$array")" = 'JobState=COMPLETED ' ] || fail "task 1 again: $(job_state "$array")"
[ "$(job_state "$verify")" = 'JobState=COMPLETED ' ] || fail "the verify job: $(job_state "$verify")"
scontrol show job "$verify" | grep -q ' ExitCode=0:0' || fail "the verify job's exit code is not 0"
grep -q ': 3 parts whole: 6 surgeries, 18 profiles' "$work/logs/verify-$verify.log" || fail "the verify log lacks its summary"
submitted=()

"$cohort" generate --out "$work/reference" "${options[@]}" --jobs 1 --quiet
diff -r "$work/reference" "$work/out" || fail "the data set made on Slurm differs from a one-process run"
echo "PASS: 3 tasks on Slurm, one failed and submitted again, made the data set of a one-process run"
