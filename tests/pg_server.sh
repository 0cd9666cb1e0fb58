#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A throwaway PostgreSQL server for the tests, in a short folder of its own
# under /tmp, reached only through a Unix socket in that folder: it listens
# on no TCP port, and never touches the machine's own cluster.
#
#   tests/pg_server.sh start STATE [OWNER]   make and start one; STATE (a
#                                            file) then holds "FOLDER PORT"
#   tests/pg_server.sh kill STATE            stop it at once, as a crash
#                                            would (pg_ctl stop -m immediate)
#   tests/pg_server.sh resume STATE          start it again after a kill
#   tests/pg_server.sh stop STATE            stop it and remove everything
#
# The port only names the socket. As root, initdb and the server refuse to
# run, so they run as nobody (65534), who then owns the folder. A watcher
# stops the server and removes the folder when the process OWNER (by
# default the caller) has gone, so that a test run that is killed leaves
# no server behind. Every pg_ctl call has a time limit.
# Status 0: done; 1: failed (the reason on standard error).
set -euo pipefail

bin=${KONTO_PG_BIN:-}
if [[ -z $bin ]]; then
  for candidate in /usr/lib/postgresql/*/bin; do
    [[ -x $candidate/initdb ]] && bin=$candidate
  done
fi
if [[ -z $bin || ! -x $bin/initdb || ! -x $bin/pg_ctl ]]; then
  echo "pg_server.sh: PostgreSQL's server is not installed (Debian package postgresql)" >&2
  exit 1
fi

as=()
if ((EUID == 0)); then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

pg_ctl() {
  (cd "$dir" && "${as[@]}" "$bin/pg_ctl" "$@")
}

server_options() {
  # fsync off unless KONTO_PG_FSYNC=on (as the benchmark asks): a test
  # server need not survive a power cut, and a crash of the server (kill)
  # loses nothing that reached the system. Commits still wait for their log
  # record to be written.
  printf '%s' "-k $dir -p $port -c listen_addresses= -c fsync=${KONTO_PG_FSYNC:-off}" \
    " -c shared_buffers=16MB -c max_connections=100 -c log_min_messages=warning"
}

start_server() {
  pg_ctl -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(server_options)" start >/dev/null
}

read_state() {
  read -r dir port <"$1"
  [[ -d $dir && $dir == /tmp/kpg-* ]] || {
    echo "pg_server.sh: no server in $1" >&2
    exit 1
  }
}

remove_server() {
  pg_ctl -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case ${1:-} in
start)
  state=$2
  owner=${3:-$PPID}
  dir=$(mktemp -d /tmp/kpg-XXXXXX)
  trap 'remove_server' EXIT
  chmod 700 "$dir"
  ((EUID != 0)) || chown 65534:65534 "$dir"
  # Only the socket's name; a number far from 5432.
  port=$((20000 + RANDOM % 30000))
  if ! (cd "$dir" && "${as[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -N -E UTF8 \
    --locale=C) >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
  fi
  if ! start_server; then
    cat "$dir/server.log" >&2 2>/dev/null || true
    exit 1
  fi
  printf '%s %s\n' "$dir" "$port" >"$state"
  trap - EXIT
  # The watcher, in a session of its own and holding none of the caller's
  # descriptors.
  watch_owner() {
    while kill -0 "$owner" 2>/dev/null && [[ -d $dir ]]; do
      sleep 1
    done
    [[ -d $dir ]] && remove_server
  }
  export -f watch_owner remove_server pg_ctl
  export dir owner bin
  setsid bash -c "as=(${as[*]}); watch_owner" </dev/null >/dev/null 2>&1 &
  ;;
kill)
  read_state "$2"
  pg_ctl -D "$dir/data" -m immediate -w -t 30 stop >/dev/null
  ;;
resume)
  read_state "$2"
  start_server
  ;;
stop)
  read_state "$2"
  remove_server
  rm -f "$2"
  ;;
*)
  echo "usage: $0 start STATE [OWNER] | kill STATE | resume STATE | stop STATE" >&2
  exit 2
  ;;
esac
