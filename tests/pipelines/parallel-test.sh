#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Three shards of a folder of small pictures run by GNU parallel on two hosts: this
# machine and a second sshd of the test's own (its own port and keys, on 127.0.0.1
# only, stopped with the test). The shards write the bytes of one single-process run,
# their JSON Lines reports name every input once, and a shard killed mid-way and run
# again with --resume redoes only what it had not done.
#   parallel-test.sh LUMESA_CLI
set -euo pipefail
cli=$(realpath "$1")
for tool in parallel ssh ssh-keygen /usr/sbin/sshd convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
sshd_pid=""
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (ctest's timeout), the second sshd stops too.
trap 'exit 1' INT TERM HUP
fail() {
  echo "FAIL: $*"
  exit 1
}

# The second host: an sshd that lets the test's own key in, nothing else.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
[ "$(id -u)" = 0 ] && mkdir -p /run/sshd
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
CONFIG
  cat >"$work/ssh_config" <<CONFIG
Host second
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking no
  UserKnownHostsFile $work/known_hosts
  LogLevel ERROR
CONFIG
  # Bounded in time whatever happens to this script.
  timeout 600 /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    ssh -F "$work/ssh_config" second true 2>/dev/null && break 2
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=""
done
[ -n "$sshd_pid" ] || { cat "$work/sshd.log"; fail "the second sshd did not start"; }

# Pictures of a few sizes in a folder and a subfolder, each different.
mkdir -p "$work/pics/sub"
for i in $(seq 0 14); do
  folder=$work/pics
  [ $((i % 4)) = 0 ] && folder=$work/pics/sub
  convert -seed "$i" -size "$((320 + i * 8))x$((240 + i * 4))" plasma:fractal "$folder/p$i.png"
done

"$cli" encode -r "$work/pics" -o "$work/single" >/dev/null

# Shard 0 on this machine, killed once it has finished its first input.
"$cli" encode -r "$work/pics" -o "$work/sharded" --shard 0/3 -j 1 --score --report "$work/r0.jsonl" >/dev/null &
shard=$!
for _ in $(seq 600); do
  [ -s "$work/r0.jsonl" ] && break
  sleep 0.02
done
kill -KILL "$shard"
wait "$shard" 2>/dev/null || true
before=$(wc -l <"$work/r0.jsonl")
share=$("$cli" encode -r "$work/pics" -o "$work/sharded" --shard 0/3 --dry-run --csv | tail -n +2 | wc -l)
[ "$before" -ge 1 ] && [ "$before" -lt "$share" ] || fail "shard 0 was not killed mid-way ($before of $share done)"

# All three shards over both hosts, shard 0 resumed.
parallel --will-cite --ssh "ssh -F $work/ssh_config" -S 1/:,2/second --joblog "$work/joblog" \
  "$cli" encode -r "$work/pics" -o "$work/sharded" --shard {}/3 \
  --report "$work/r{}.jsonl" --resume "$work/r{}.jsonl" ">/dev/null" ::: 0 1 2 ||
  { cat "$work/joblog"; fail "a shard failed under parallel"; }

diff -r "$work/single" "$work/sharded" || fail "the shards' outputs differ from the single run's"
# Every input once across the reports: the killed shard's done inputs were not redone.
sources=$(cat "$work"/r[012].jsonl | grep -o '"source": "[^"]*"' | sort)
[ "$(printf '%s\n' "$sources" | wc -l)" = 15 ] || { printf '%s\n' "$sources"; fail "the reports do not hold 15 records"; }
[ -z "$(printf '%s\n' "$sources" | uniq -d)" ] || fail "an input was done twice: $(printf '%s\n' "$sources" | uniq -d)"
[ "$(grep -c '"status": "done"' "$work"/r[012].jsonl | awk -F: '{s += $2} END {print s}')" = 15 ] ||
  fail "not every record says done"
awk 'NR > 1 && $2 == "second" {found = 1} END {exit !found}' FS='\t' "$work/joblog" ||
  { cat "$work/joblog"; fail "no shard ran on the second host"; }
echo "PASS: 3 shards on 2 hosts wrote the single run's bytes; $before input(s) of the killed shard were not redone"
