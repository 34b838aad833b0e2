#!/usr/bin/env bash
# The guide's Slurm recipe (doc/clusters.md) on a real one-node cluster: munged, slurmctld
# and slurmd started from a folder of the test's own, the guide's scan.sbatch submitted as
# it stands as an array of 4 (sbatch --wait --array=1-4), the parts merged by the guide's
# merge line:
# the bytes of the scan in one process. Skipped, with the reason, where no cluster can
# be started here (not root, Slurm or munge missing, a daemon not up within 30 s).
source "$(dirname "$0")/common.bash"
skip() {
  echo "skipped: $*"
  [ -z "${SLURM_DIR:-}" ] || tail -n 5 "$SLURM_DIR"/*.log 2> /dev/null || true
  exit 77
}
[ "$(id -u)" = 0 ] || skip "a cluster needs root here (munged and slurmd run as root)"
for tool in munged mungekey slurmctld slurmd sbatch sinfo python3; do
  command -v "$tool" > /dev/null || skip "$tool is missing (scripts/deps installs slurm-wlm and munge)"
done

# The cluster's folder: munged refuses a socket in folders that others cannot search.
SLURM_DIR=$WORK/slurm
mkdir -p "$SLURM_DIR/munge" "$SLURM_DIR/spool" "$SLURM_DIR/state"
chmod 755 "$WORK" "$SLURM_DIR"
chmod 711 "$SLURM_DIR/munge"
daemons=()
stop_cluster() {
  for pid in "${daemons[@]}"; do kill -TERM "$pid" 2> /dev/null || true; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
  done
  cleanup
}
trap stop_cluster EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
CTLD_PORT=$(free_port)
SLURMD_PORT=$(free_port)
[ "$CTLD_PORT" != "$SLURMD_PORT" ] || SLURMD_PORT=$(free_port)

mungekey --create --keyfile="$SLURM_DIR/munge/munge.key" > /dev/null 2>&1 || skip "mungekey could not make a key"
munged --foreground --socket="$SLURM_DIR/munge/socket" --key-file="$SLURM_DIR/munge/munge.key" \
  --pid-file="$SLURM_DIR/munge/munged.pid" --log-file="$SLURM_DIR/munged.log" \
  --seed-file="$SLURM_DIR/munge/seed" > /dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 300); do [ -S "$SLURM_DIR/munge/socket" ] && break; sleep 0.1; done
[ -S "$SLURM_DIR/munge/socket" ] || skip "munged did not come up within 30 s"

: > "$SLURM_DIR/plugstack.conf"
export SLURM_CONF=$SLURM_DIR/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=micropinch-test
SlurmctldHost=localhost
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$SLURM_DIR/munge/socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MailProg=/bin/true
PlugStackConfig=$SLURM_DIR/plugstack.conf
StateSaveLocation=$SLURM_DIR/state
SlurmdSpoolDir=$SLURM_DIR/spool
SlurmctldPidFile=$SLURM_DIR/slurmctld.pid
SlurmdPidFile=$SLURM_DIR/slurmd.pid
SlurmctldLogFile=$SLURM_DIR/slurmctld.log
SlurmdLogFile=$SLURM_DIR/slurmd.log
ReturnToService=2
MinJobAge=4
NodeName=$(hostname -s) NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -f "$SLURM_CONF" > /dev/null 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" > /dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 300); do
  [ "$(sinfo -h -o %T 2> /dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %T 2> /dev/null)" = idle ] || skip "the node was not idle within 30 s (a port taken, a daemon that did not start)"

# The guide's scan.sbatch (doc/clusters.md), as it stands; micropinch as installed: on the
# PATH.
awk '/^    #!\/bin\/bash$/ { on = 1 } on && /^$/ { exit } on { sub(/^    /, ""); print }' \
  "$MICROPINCH_SOURCE_DIR/doc/clusters.md" > "$WORK/scan.sbatch"
grep -q -- "--shard slurm" "$WORK/scan.sbatch" || fail "the guide's scan.sbatch was not found in doc/clusters.md: $(cat "$WORK/scan.sbatch")"
export PATH="$(dirname "$BIN"):$PATH"
mkdir "$WORK/cluster" "$WORK/one"
cp "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" "$WORK/cluster/"
cp "$WORK/cluster/setup41.pz" "$WORK/one/"

cd "$WORK/cluster"
timeout 240 sbatch --wait --array=1-4 "$WORK/scan.sbatch" > sbatch.out 2>&1 ||
  fail "sbatch --wait ended with $?: $(cat sbatch.out; tail -n 3 slurm-*.out 2> /dev/null)"
ls part-1.csv part-2.csv part-3.csv part-4.csv > /dev/null 2>&1 || fail "the array wrote $(ls)"
grep -q '"parts": 4' part-3.csv.json || fail "the parts are not shards of 4: $(grep -A3 shard part-3.csv.json)"
micropinch merge part-*.csv --output scan.csv || fail "the guide's merge failed"

# The same script outside Slurm, as an array of one task: the scan in one process.
cd "$WORK/one"
SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=1 bash "$WORK/scan.sbatch" || fail "the scan in one process failed"
cmp -s "$WORK/cluster/scan.csv" part-1.csv || fail "the merged parts differ from the scan in one process"
[ "$(wc -l < part-1.csv)" = 40001 ] || fail "the scan has $(wc -l < part-1.csv) lines"

finish
