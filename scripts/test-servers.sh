#!/usr/bin/env bash
# Private database servers for the tests: one MariaDB and one PostgreSQL
# instance whose data, sockets, pid files and logs all live under STATE_DIR,
# listening on 127.0.0.1 only and on ports other than the defaults, so that a
# server already installed on the machine is never touched.
#
#   scripts/test-servers.sh start STATE_DIR   start both (reusing data already there)
#   scripts/test-servers.sh stop STATE_DIR    stop both; never fails
#
# A third argument, `mariadb` or `postgresql`, starts or stops that server
# alone (the outage tests stop and restart one server of their own).
#
# After `start`, `source STATE_DIR/env.sh` exports:
#   ODBCSYSINI                 folder of a private odbcinst.ini (PostgreSQL CommLog off)
#   VARDOCKET_TEST_MARIADB     ODBC connection string of the MariaDB test database
#   VARDOCKET_TEST_POSTGRESQL  ODBC connection string of the PostgreSQL test database
#
# Ports: VARDOCKET_MARIADB_PORT (3307) and VARDOCKET_POSTGRESQL_PORT (5433).
# Runs as root: the servers themselves run as the `mysql` and `postgres` users.
set -euo pipefail

readonly MARIADB_PORT="${VARDOCKET_MARIADB_PORT:-3307}"
readonly POSTGRESQL_PORT="${VARDOCKET_POSTGRESQL_PORT:-5433}"
readonly DB_USER=vd
readonly DB_PASSWORD=vdpw
readonly DB_NAME=vardocket
readonly WAIT_SECONDS=60

die() {
  echo "test-servers: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start|stop STATE_DIR [mariadb|postgresql]" >&2
  exit 2
}

# shellcheck source=scripts/server-helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/server-helpers.sh"

# ---------------------------------------------------------------- MariaDB

mariadb_paths() {
  MARIADB_DIR="$STATE_DIR/mariadb"
  MARIADB_DATA="$MARIADB_DIR/data"
  MARIADB_RUN="$MARIADB_DIR/run"
  MARIADB_SOCKET="$MARIADB_RUN/mariadb.sock"
  MARIADB_PID="$MARIADB_RUN/mariadb.pid"
  MARIADB_LOG="$MARIADB_DIR/mariadb.log"
}

mariadb_running() {
  [[ -f "$MARIADB_PID" ]] && kill -0 "$(cat "$MARIADB_PID")" 2>/dev/null
}

mariadb_client() {
  # --no-defaults: the system's client settings name another socket.
  mariadb --no-defaults --socket="$MARIADB_SOCKET" --user=root "$@"
}

start_mariadb() {
  mariadb_paths
  if mariadb_running; then
    echo "test-servers: MariaDB already running (pid $(cat "$MARIADB_PID"))"
  else
    port_in_use "$MARIADB_PORT" && die "port $MARIADB_PORT is taken by another process; set VARDOCKET_MARIADB_PORT"
    mkdir -p "$MARIADB_DIR" "$MARIADB_RUN"
    # The server writes its socket and pid file there as `mysql`.
    chown mysql:mysql "$MARIADB_DIR" "$MARIADB_RUN"
    if [[ ! -d "$MARIADB_DATA/mysql" ]]; then
      mariadb-install-db --no-defaults --user=mysql --datadir="$MARIADB_DATA" \
        --auth-root-authentication-method=socket --skip-test-db >"$MARIADB_DIR/install.log" 2>&1 \
        || { cat "$MARIADB_DIR/install.log" >&2; die "mariadb-install-db failed"; }
    fi
    # setsid: the server must outlive this script and any job control around it.
    setsid mariadbd --no-defaults --user=mysql --datadir="$MARIADB_DATA" \
      --socket="$MARIADB_SOCKET" --port="$MARIADB_PORT" --bind-address=127.0.0.1 \
      --pid-file="$MARIADB_PID" --log-error="$MARIADB_LOG" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      </dev/null >>"$MARIADB_DIR/mariadbd.out" 2>&1 &
  fi
  local waited=0
  until mariadb-admin --no-defaults --socket="$MARIADB_SOCKET" --user=root ping >/dev/null 2>&1; do
    if (( waited >= WAIT_SECONDS * 2 )); then
      tail -n 30 "$MARIADB_LOG" >&2 || true
      die "MariaDB did not accept connections within ${WAIT_SECONDS}s"
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  # The server names a TCP client from 127.0.0.1 'localhost' (it resolves
  # names), so the user exists for both. Tests create private databases named
  # vardocket_*, hence the pattern grant.
  mariadb_client <<SQL
CREATE DATABASE IF NOT EXISTS $DB_NAME CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$DB_PASSWORD';
CREATE USER IF NOT EXISTS '$DB_USER'@'localhost' IDENTIFIED BY '$DB_PASSWORD';
GRANT ALL PRIVILEGES ON \`$DB_NAME%\`.* TO '$DB_USER'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`$DB_NAME%\`.* TO '$DB_USER'@'localhost';
SQL
  echo "test-servers: MariaDB on 127.0.0.1:$MARIADB_PORT (socket $MARIADB_SOCKET)"
}

stop_mariadb() {
  mariadb_paths
  [[ -f "$MARIADB_PID" ]] || return 0
  local pid
  pid=$(cat "$MARIADB_PID" 2>/dev/null) || return 0
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  # The pid file may be stale after a crash: only a mariadbd gets the signal.
  if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == mariadbd ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$pid" 2>/dev/null && (( waited < WAIT_SECONDS * 2 )); do
      sleep 0.5
      waited=$((waited + 1))
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$MARIADB_PID"
  echo "test-servers: MariaDB stopped"
}

# ---------------------------------------------------------------- PostgreSQL

postgresql_paths() {
  POSTGRESQL_DIR="$STATE_DIR/postgresql"
  POSTGRESQL_DATA="$POSTGRESQL_DIR/data"
  POSTGRESQL_RUN="$POSTGRESQL_DIR/run"
  POSTGRESQL_LOG="$POSTGRESQL_DIR/postgresql.log"
}

start_postgresql() {
  postgresql_paths
  local bin
  bin=$(postgres_bin_dir)
  mkdir -p "$POSTGRESQL_DIR" "$POSTGRESQL_RUN"
  # Data folder, socket folder, log file and password file all belong to `postgres`.
  chown postgres:postgres "$POSTGRESQL_DIR" "$POSTGRESQL_RUN"
  as_postgres test -w "$POSTGRESQL_DIR" \
    || die "user postgres cannot reach $POSTGRESQL_DIR; choose a STATE_DIR whose parents others may enter"
  if as_postgres "$bin/pg_ctl" -D "$POSTGRESQL_DATA" status >/dev/null 2>&1; then
    echo "test-servers: PostgreSQL already running"
  else
    port_in_use "$POSTGRESQL_PORT" && die "port $POSTGRESQL_PORT is taken by another process; set VARDOCKET_POSTGRESQL_PORT"
    if [[ ! -f "$POSTGRESQL_DATA/PG_VERSION" ]]; then
      local pwfile="$POSTGRESQL_DIR/superuser.pw"
      # initdb refuses password authentication without a superuser password.
      head -c 18 /dev/urandom | base64 >"$pwfile"
      chown postgres:postgres "$pwfile"
      chmod 600 "$pwfile"
      as_postgres "$bin/initdb" -D "$POSTGRESQL_DATA" --username=postgres --pwfile="$pwfile" \
        --auth-local=peer --auth-host=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 \
        >"$POSTGRESQL_DIR/initdb.log" 2>&1 \
        || { cat "$POSTGRESQL_DIR/initdb.log" >&2; die "initdb failed"; }
    fi
    as_postgres "$bin/pg_ctl" -D "$POSTGRESQL_DATA" -l "$POSTGRESQL_LOG" -w -t "$WAIT_SECONDS" \
      -o "-p $POSTGRESQL_PORT -k '$POSTGRESQL_RUN' -c listen_addresses=127.0.0.1" start >/dev/null \
      || { tail -n 30 "$POSTGRESQL_LOG" >&2 || true; die "PostgreSQL did not start"; }
  fi
  local psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$POSTGRESQL_RUN" -p "$POSTGRESQL_PORT" -U postgres -d postgres)
  # psql as postgres over the socket: peer authentication, no password needed.
  if [[ "$(as_postgres "${psql[@]}" -tAc "SELECT 1 FROM pg_roles WHERE rolname = '$DB_USER'")" != 1 ]]; then
    as_postgres "${psql[@]}" -c "SET password_encryption = 'scram-sha-256'; CREATE ROLE $DB_USER LOGIN PASSWORD '$DB_PASSWORD'"
  fi
  if [[ "$(as_postgres "${psql[@]}" -tAc "SELECT 1 FROM pg_database WHERE datname = '$DB_NAME'")" != 1 ]]; then
    as_postgres "${psql[@]}" -c "CREATE DATABASE $DB_NAME OWNER $DB_USER ENCODING 'UTF8' TEMPLATE template0"
  fi
  echo "test-servers: PostgreSQL on 127.0.0.1:$POSTGRESQL_PORT (socket folder $POSTGRESQL_RUN)"
}

stop_postgresql() {
  postgresql_paths
  [[ -f "$POSTGRESQL_DATA/postmaster.pid" ]] || return 0
  local bin
  bin=$(postgres_bin_dir 2>/dev/null) || return 0
  as_postgres "$bin/pg_ctl" -D "$POSTGRESQL_DATA" -m fast -w -t "$WAIT_SECONDS" stop >/dev/null 2>&1 || true
  echo "test-servers: PostgreSQL stopped"
}

# ---------------------------------------------------------------- ODBC set-up

write_odbc_files() {
  local odbc_dir="$STATE_DIR/odbc"
  mkdir -p "$odbc_dir"
  # Debian's entries switch on the PostgreSQL driver's communication log, which
  # leaves a file in /tmp for every process; a connection string cannot undo it.
  [[ -f /etc/odbcinst.ini ]] || die "/etc/odbcinst.ini is missing (is unixodbc installed?)"
  sed -E 's/^([[:space:]]*CommLog[[:space:]]*=).*/\10/I' /etc/odbcinst.ini >"$odbc_dir/odbcinst.ini"
  : >"$odbc_dir/odbc.ini"
  chmod 755 "$odbc_dir"
  chmod 644 "$odbc_dir/odbcinst.ini" "$odbc_dir/odbc.ini"

  local mariadb_string="Driver={MariaDB Unicode};Server=127.0.0.1;Port=$MARIADB_PORT;Database=$DB_NAME;UID=$DB_USER;PWD=$DB_PASSWORD"
  local postgresql_string="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$POSTGRESQL_PORT;Database=$DB_NAME;UID=$DB_USER;PWD=$DB_PASSWORD"
  cat >"$STATE_DIR/env.sh" <<ENV
# Written by scripts/test-servers.sh; source it before running the tests.
export ODBCSYSINI='$odbc_dir'
export VARDOCKET_TEST_MARIADB='$mariadb_string'
export VARDOCKET_TEST_POSTGRESQL='$postgresql_string'
ENV
  echo "test-servers: environment in $STATE_DIR/env.sh"
}

# ---------------------------------------------------------------- main

[[ $# -eq 2 || $# -eq 3 ]] || usage
command=$1
servers=${3:-all}
case "$servers" in
  all | mariadb | postgresql) ;;
  *) usage ;;
esac

case "$command" in
  start)
    [[ $(id -u) -eq 0 ]] || die "run as root: the servers are started as the mysql and postgres users"
    # mariadb-install-db cannot handle blanks in its data folder's path.
    [[ "$2" != *[[:space:]]* ]] || die "STATE_DIR must not contain blanks: $2"
    mkdir -p "$2"
    STATE_DIR=$(cd "$2" && pwd)
    # The servers run as other users and must be able to enter the folder.
    chmod 755 "$STATE_DIR"
    [[ "$servers" == postgresql ]] || start_mariadb
    [[ "$servers" == mariadb ]] || start_postgresql
    write_odbc_files
    ;;
  stop)
    # Stopping must never fail: it runs from traps, after servers may be gone.
    set +e
    [[ -d "$2" ]] || exit 0
    STATE_DIR=$(cd "$2" && pwd)
    [[ "$servers" == mariadb ]] || stop_postgresql
    [[ "$servers" == postgresql ]] || stop_mariadb
    exit 0
    ;;
  *)
    usage
    ;;
esac
