#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the database ledger's tests: a temporary folder, a loopback
# port, a database and a user with a password, run by an unprivileged account (the server refuses
# root). `start` prints the ODBC connection string and keeps it, with the folder, in a state file;
# `stop` ends the server and removes the folder. `start` first stops a cluster a previous run left.
#   bash scripts/pg-cluster.sh start   ->  Driver={PostgreSQL Unicode};Server=127.0.0.1;...
#   bash scripts/pg-cluster.sh stop
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
state=${KORVEL_PG_STATE:-$root/build/pg-cluster.env}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bin/pg_ctl" ] || { echo "pg-cluster: no PostgreSQL server installed (scripts/setup.sh)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state" ] || return 0
  local folder
  folder=$(sed -n 's/^folder=//p' "$state")
  if [ -n "$folder" ] && [ -d "$folder/data" ]; then
    as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
  fi
  [ -n "$folder" ] && rm -rf "$folder"
  rm -f "$state"
}

start() {
  stop
  local folder password port connection
  folder=$(mktemp -d "${TMPDIR:-/tmp}/korvel-pg.XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "$password" > "$folder/password"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder/password"
  as_owner "$bin/initdb" -D "$folder/data" -U korvel --pwfile="$folder/password" \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 ||
    { cat "$folder/initdb.log" >&2; rm -rf "$folder"; exit 1; }
  # A port another program holds makes the start fail: take the next one.
  for port in $(seq 54330 54349); do
    if as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 start \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $folder -c fsync=off -c max_connections=60" >/dev/null 2>&1; then
      connection="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=korvel;Uid=korvel;Pwd=$password"
      printf 'folder=%s\nport=%s\nconnection=%s\n' "$folder" "$port" "$connection" > "$state"
      as_owner "$bin/createdb" -h "$folder" -p "$port" -U korvel korvel
      echo "$connection"
      return 0
    fi
  done
  echo "pg-cluster: the server did not start on any port 54330-54349:" >&2
  tail -n 20 "$folder/server.log" >&2 || true
  rm -rf "$folder"
  exit 1
}

case ${1:-} in
  start) mkdir -p "$(dirname "$state")"; start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
