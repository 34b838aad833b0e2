#!/usr/bin/env bash
# The guide's GNU parallel recipe over ssh (doc/clusters.md), run as it stands on two host
# names that lead to an sshd of the test's own on 127.0.0.1 (its own host key, a free
# port, a key made for the test): the setup transferred, the parts and their records
# returned, the job's folders cleaned, the parts merged by the guide's merge line into the
# bytes of the scan in one process. Skipped, with the reason, where no sshd can be started
# here.
source "$(dirname "$0")/common.bash"
skip() {
  echo "skipped: $*"
  [ ! -f "$WORK/ssh/sshd.log" ] || tail -n 5 "$WORK/ssh/sshd.log"
  exit 77
}
for tool in /usr/sbin/sshd ssh ssh-keygen parallel rsync python3; do
  command -v "$tool" > /dev/null || skip "$tool is missing (scripts/deps installs openssh-server and rsync)"
done
[ "$(id -u)" = 0 ] || skip "an sshd that others can log in to needs root here"

SSH_DIR=$WORK/ssh
mkdir -p "$SSH_DIR" "$WORK/home"
chmod 700 "$SSH_DIR"
# sshd's privilege separation needs its empty folder.
[ -d /run/sshd ] || mkdir -m 755 /run/sshd || skip "cannot make /run/sshd"
sshd_pid=
stop_sshd() {
  if [ -n "$sshd_pid" ]; then
    kill -TERM "$sshd_pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$sshd_pid" 2> /dev/null || break; sleep 0.1; done
  fi
  cleanup
}
trap stop_sshd EXIT

ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/host_key" || skip "ssh-keygen could not make a host key"
ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/user_key" || skip "ssh-keygen could not make a key"
# A login starts in the test's home for the hosts, so that the job's folders are made and
# cleaned there, not in the user's own home.
printf 'command="cd %s && exec \\"$SHELL\\" -c \\"$SSH_ORIGINAL_COMMAND\\"" %s\n' "$WORK/home" \
  "$(cat "$SSH_DIR/user_key.pub")" > "$SSH_DIR/authorized_keys"
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# "micropinch installed on every host": on the PATH of the logins.
cat > "$SSH_DIR/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $PORT
HostKey $SSH_DIR/host_key
PidFile $SSH_DIR/sshd.pid
AuthorizedKeysFile $SSH_DIR/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
SetEnv PATH=$(dirname "$BIN"):/usr/local/bin:/usr/bin:/bin
CONF
/usr/sbin/sshd -D -f "$SSH_DIR/sshd_config" -E "$SSH_DIR/sshd.log" &
sshd_pid=$!
cat > "$SSH_DIR/ssh_config" <<CONF
Host host1 host2
  HostName 127.0.0.1
  Port $PORT
  User $(id -un)
  IdentityFile $SSH_DIR/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking accept-new
  UserKnownHostsFile $SSH_DIR/known_hosts
  BatchMode yes
CONF
up=
for _ in $(seq 300); do
  if ssh -F "$SSH_DIR/ssh_config" host1 true 2> /dev/null; then up=1; break; fi
  kill -0 "$sshd_pid" 2> /dev/null || break
  sleep 0.1
done
[ -n "$up" ] || skip "no ssh login through an sshd on 127.0.0.1:$PORT within 30 s"
[ "$(ssh -F "$SSH_DIR/ssh_config" host2 'command -v micropinch')" = "$(dirname "$BIN")/micropinch" ] ||
  fail "micropinch is not on the PATH of an ssh login"
[ "$(ssh -F "$SSH_DIR/ssh_config" host2 pwd)" = "$WORK/home" ] || fail "an ssh login does not start in $WORK/home"

# The guide's recipe and merge (doc/clusters.md), as they stand, with the test's ssh
# configuration.
awk '/^    # GNU parallel over ssh/ { on = 1 } on && /^$/ { exit } on { sub(/^    /, ""); print }' \
  "$MICROPINCH_SOURCE_DIR/doc/clusters.md" > "$WORK/recipe.sh"
grep -q -- "--return part-{}.csv.json" "$WORK/recipe.sh" || fail "the guide's ssh recipe was not found in doc/clusters.md: $(cat "$WORK/recipe.sh")"
sed -i "s|^parallel --will-cite |parallel --will-cite --ssh 'ssh -F $SSH_DIR/ssh_config' |" "$WORK/recipe.sh"
export PATH="$(dirname "$BIN"):$PATH"
mkdir "$WORK/job" "$WORK/one"
cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/job/"
cp "$WORK/job/setup41.pz" "$WORK/one/"
cd "$WORK/job"
timeout 240 bash "$WORK/recipe.sh" > recipe.out 2>&1 ||
  fail "the recipe ended with $?: $(tail -n 5 recipe.out)"
[ "$(ls part-*.csv | wc -l)" = 16 ] || fail "the recipe brought back $(ls part-*.csv | wc -l) of 16 parts"
[ -z "$(find "$WORK/home" -mindepth 1)" ] || fail "the job left files on the hosts: $(find "$WORK/home" | head -3)"
grep -h -o '"parts": 16' part-*.csv.json | wc -l | grep -qx 16 || fail "the records are not of 16 shards"

cd "$WORK/one"
micropinch scan setup41.pz --vary P=0.5:20:400:log --output whole.csv || fail "the scan in one process failed"
cmp -s whole.csv "$WORK/job/scan.csv" || fail "the merged parts differ from the scan in one process"

finish
