# A throw-away single-node Slurm cluster for tests, sourced by bash scripts.
#
#   cluster_start DIR    (DIR's parents searchable by the munge user)
#                        starts munged (as the munge user), slurmctld and slurmd
#                        with every file in DIR and waits until the node is idle;
#                        exports SLURM_CONF so that sbatch, squeue, ... use it
#   cluster_stop         cancels what is still queued and stops every daemon
#                        this shell started, by the PIDs recorded at start
#   cluster_wait_jobs SECONDS JOBID...
#                        waits until the jobs (array jobs: all their tasks) have
#                        left the queue; 1 when the time ran out
#   cluster_job_states JOBID
#                        one line "JOBID STATE EXITCODE" per job, or
#                        "JOBID_TASK STATE EXITCODE" per array task in task order
#   cluster_logs         prints the daemons' logs (for a failing test)
#
# Needs root: munged runs as the munge user, and slurmd starts job steps as
# the submitting user. Call cluster_stop from an EXIT trap. Every daemon runs in
# the foreground as a direct child of this shell, started through setpriv with
# a parent-death signal, so that even a shell killed without running its trap
# takes its daemons with it. Job step daemons and jobs are not children of
# this shell: a step daemon holds slurmd's log in DIR open, and a job carries
# CELLBALANCE_TEST_CLUSTER=DIR in its environment (sbatch passes it on), which
# is how cluster_stop finds any of them still running after the daemons stop.

cluster_dir=""
cluster_daemon_pids=()   # munged, slurmctld, slurmd, in the order started

cluster_say() { echo "slurm cluster: $*" >&2; }

# A TCP port on 127.0.0.1 that nothing listens on, from the dynamic range.
cluster_free_port() {
  local port tries
  for tries in $(seq 1 100); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Starts a daemon in the foreground as a child of this shell and records its PID.
cluster_spawn() {
  local log=$1
  shift
  setpriv --pdeathsig KILL "$@" >>"$log" 2>&1 </dev/null &
  cluster_daemon_pids+=("$!")
}

cluster_alive() { kill -0 "$1" 2>/dev/null; }

cluster_start() {
  local node_line node_name host cpus ctld_port slurmd_port deadline state
  [ -n "$1" ] || { cluster_say "cluster_start needs a directory"; return 1; }
  cluster_dir=$1
  mkdir -p "$cluster_dir"
  cluster_dir=$(cd "$cluster_dir" && pwd)
  export CELLBALANCE_TEST_CLUSTER="$cluster_dir"
  chmod 755 "$cluster_dir"   # munged, not root, must reach its own subdirectory

  # munged: own key, socket, log and seed, owned by the munge user.
  local munge_dir="$cluster_dir/munge"
  mkdir -p "$munge_dir"
  head -c 1024 /dev/urandom >"$munge_dir/munge.key"
  chmod 700 "$munge_dir"
  chmod 400 "$munge_dir/munge.key"
  chown -R munge:munge "$munge_dir"
  chmod 711 "$munge_dir"     # the socket's directory must be searchable by clients
  cluster_spawn "$cluster_dir/munged.out" --reuid=munge --regid=munge --init-groups \
    munged --foreground --force --key-file="$munge_dir/munge.key" \
    --socket="$munge_dir/munge.socket" --pid-file="$munge_dir/munged.pid" \
    --log-file="$munge_dir/munged.log" --seed-file="$munge_dir/munged.seed"
  deadline=$((SECONDS + 15))
  until [ -S "$munge_dir/munge.socket" ]; do
    if ! cluster_alive "${cluster_daemon_pids[0]}" || [ $SECONDS -ge $deadline ]; then
      cluster_say "munged did not start"
      return 1
    fi
    sleep 0.1
  done

  # slurm.conf: this machine as the one node, everything in the directory.
  node_line=$(slurmd -C | head -n 1)
  node_name=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' <<<"$node_line")
  cpus=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$node_line")
  host=$(hostname -s)
  if [ -z "$node_name" ] || [ -z "$cpus" ]; then
    cluster_say "slurmd -C gave no node line: $node_line"
    return 1
  fi
  ctld_port=$(cluster_free_port) || { cluster_say "no free port"; return 1; }
  slurmd_port=$(cluster_free_port) || { cluster_say "no free port"; return 1; }
  while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(cluster_free_port); done
  mkdir -p "$cluster_dir/state" "$cluster_dir/spool"
  cat >"$cluster_dir/slurm.conf" <<EOF
ClusterName=cellbalance-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_dir/munge.socket
StateSaveLocation=$cluster_dir/state
SlurmdSpoolDir=$cluster_dir/spool
SlurmctldPidFile=$cluster_dir/slurmctld.pid
SlurmdPidFile=$cluster_dir/slurmd.pid
SlurmctldLogFile=$cluster_dir/slurmctld.log
SlurmdLogFile=$cluster_dir/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
MailProg=/bin/true
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=$node_name Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$cluster_dir/slurm.conf"

  cluster_spawn "$cluster_dir/slurmctld.out" slurmctld -D -c -f "$SLURM_CONF"
  cluster_spawn "$cluster_dir/slurmd.out" slurmd -D -N "$node_name" -f "$SLURM_CONF"

  deadline=$((SECONDS + 30))
  while :; do
    state=$(sinfo -h -n "$node_name" -o %T 2>/dev/null || true)
    [ "$state" = "idle" ] && break
    if ! cluster_alive "${cluster_daemon_pids[1]}" || ! cluster_alive "${cluster_daemon_pids[2]}"; then
      cluster_say "a Slurm daemon exited during start-up"
      return 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      cluster_say "node $node_name not idle after 30 s (state: ${state:-none})"
      return 1
    fi
    sleep 0.2
  done
  cluster_say "node $node_name ($cpus CPUs) idle; slurmctld on port $ctld_port, slurmd on $slurmd_port"
}

cluster_job_states() {
  local line id state code
  scontrol -o show job "$1" 2>/dev/null | while read -r line; do
    id=$(sed -n 's/.* ArrayJobId=\([0-9]*\) ArrayTaskId=\([0-9]*\) .*/\1_\2/p' <<<" $line")
    [ -n "$id" ] || id=$(sed -n 's/^JobId=\([0-9]*\) .*/\1/p' <<<"$line")
    state=$(sed -n 's/.* JobState=\([A-Z_]*\) .*/\1/p' <<<"$line")
    code=$(sed -n 's/.* ExitCode=\([0-9:]*\) .*/\1/p' <<<"$line")
    echo "$id $state $code"
  done | sort -t_ -k2,2n
}

cluster_wait_jobs() {
  local limit=$1 deadline
  shift
  deadline=$((SECONDS + limit))
  local ids
  ids=$(IFS=,; echo "$*")
  while [ -n "$(squeue -h -j "$ids" -o %i 2>/dev/null)" ]; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

cluster_logs() {
  local f
  for f in "$cluster_dir"/munge/munged.log "$cluster_dir"/*.out "$cluster_dir"/slurmctld.log "$cluster_dir"/slurmd.log; do
    [ -f "$f" ] || continue
    echo "----- $f (last 40 lines)"
    tail -n 40 "$f"
  done
}

# Waits up to $2 tenths of a second for PID $1 to exit.
cluster_wait_exit() {
  local pid=$1 tenths=$2
  while cluster_alive "$pid" && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  ! cluster_alive "$pid"
}

# PIDs of running processes (not zombies) of this cluster's jobs and job step
# daemons, other than this shell and its direct children.
cluster_marked_pids() {
  local pid ppid state
  {
    grep -lzx "CELLBALANCE_TEST_CLUSTER=$cluster_dir" /proc/[0-9]*/environ 2>/dev/null || true
    find /proc/[0-9]*/fd -lname "$cluster_dir/slurmd.log" 2>/dev/null || true
  } | sed -n 's|^/proc/\([0-9]*\)/.*|\1|p' | sort -u | while read -r pid; do
    [ "$pid" = "$$" ] && continue
    read -r state ppid < <(sed -n 's/^[0-9]* (.*) \([A-Za-z]\) \([0-9]*\) .*/\1 \2/p' "/proc/$pid/stat" 2>/dev/null) || continue
    [ "$state" = "Z" ] || [ "$ppid" = "$$" ] && continue
    echo "$pid"
  done
}

cluster_stop() {
  [ ${#cluster_daemon_pids[@]} -gt 0 ] || return 0
  local i pid steps stop_started=$SECONDS
  # Cancel what is left and give the jobs a moment to end through Slurm.
  if [ ${#cluster_daemon_pids[@]} -ge 3 ] && cluster_alive "${cluster_daemon_pids[1]}"; then
    local jobs
    jobs=$(squeue -h -o %A 2>/dev/null || true)
    # shellcheck disable=SC2086
    [ -z "$jobs" ] || scancel $jobs 2>/dev/null || true
    for i in $(seq 1 100); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  # Newest first: slurmd, slurmctld, then munged, which the others talk to.
  for ((i = ${#cluster_daemon_pids[@]} - 1; i >= 0; i--)); do
    pid=${cluster_daemon_pids[i]}
    cluster_alive "$pid" || continue
    kill -TERM "$pid" 2>/dev/null || true
    cluster_wait_exit "$pid" 100 || { kill -KILL "$pid" 2>/dev/null || true; cluster_wait_exit "$pid" 20 || true; }
  done
  wait 2>/dev/null || true
  # Step daemons or jobs that outlived the daemons: stopped by their PIDs.
  steps=$(cluster_marked_pids)
  if [ -n "$steps" ]; then
    cluster_say "stopping leftover job processes:" $steps
    for pid in $steps; do kill -TERM "$pid" 2>/dev/null || true; done
    sleep 2
    for pid in $steps; do cluster_alive "$pid" && { kill -KILL "$pid" 2>/dev/null || true; }; done
    sleep 0.2
  fi
  local left=""
  for pid in "${cluster_daemon_pids[@]}" $steps; do
    cluster_alive "$pid" && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" != Z ] && left="$left $pid"
  done
  cluster_daemon_pids=()
  if [ -n "$left" ]; then
    cluster_say "still running after stop:$left"
    return 1
  fi
  cluster_say "all daemons stopped in $((SECONDS - stop_started)) s"
}
