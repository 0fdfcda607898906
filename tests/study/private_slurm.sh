# A Slurm of the test's own on this machine, sourced: munge and the two
# daemons with a configuration in a temporary folder, ports on 127.0.0.1,
# started and stopped by their process ids. Nothing of the system's own
# configuration or services is read or touched.
# shellcheck shell=bash

# A port nobody listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# slurm_start DIR: the daemons in DIR; exports SLURM_CONF for the clients.
# Returns 1 with the reason in $slurm_reason when they cannot start.
slurm_start() {
    local dir=$1 cpus
    slurm_dir=$dir
    slurm_reason=""
    slurm_pids=()
    for tool in munged mungekey slurmctld slurmd sbatch scontrol; do
        if ! command -v "$tool" >/dev/null; then
            slurm_reason="$tool is not installed"
            return 1
        fi
    done
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
    chmod 700 "$dir" "$dir/munge"
    mungekey --create --keyfile="$dir/munge/munge.key" 2>"$dir/log/mungekey.log" || {
        slurm_reason="mungekey: $(tail -1 "$dir/log/mungekey.log")"
        return 1
    }
    munged --foreground --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --log-file="$dir/log/munged.log" --pid-file="$dir/munge/munged.pid" \
        --seed-file="$dir/munge/munged.seed" >/dev/null 2>&1 &
    slurm_pids+=($!)
    if ! wait_until 30 test -S "$dir/munge/munge.socket"; then
        slurm_reason="munged did not start: $(tail -2 "$dir/log/munged.log" 2>/dev/null | tr '\n' ' ')"
        return 1
    fi
    cpus=$(nproc)
    cat >"$dir/slurm.conf" <<EOF
ClusterName=tavrekstudy
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
ReturnToService=2
SchedulerType=sched/builtin
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=study Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    slurm_pids+=($!)
    slurmd -D -N localhost -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
    slurm_pids+=($!)
    if ! wait_until 60 slurm_node_up; then
        slurm_reason="the daemons did not come up: $(tail -3 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" \
            "$dir/log/slurmd.out" 2>/dev/null | tr '\n' ' ')"
        return 1
    fi
}

slurm_node_up() {
    local state
    state=$(scontrol show node localhost 2>/dev/null | sed -n 's/.*State=\([A-Z+]*\).*/\1/p')
    [ -n "$state" ] && [[ "$state" != *DOWN* ]] && [[ "$state" != *UNKNOWN* ]] && [[ "$state" != *NOT_RESPONDING* ]]
}

# Stops what slurm_start started, by its process ids.
slurm_stop() {
    local pid
    for pid in "${slurm_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${slurm_pids[@]}"; do
        wait_until 30 ended "$pid" || kill -9 "$pid" 2>/dev/null || true
    done
    slurm_pids=()
}
