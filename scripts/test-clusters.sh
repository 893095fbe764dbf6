#!/usr/bin/env bash
# Private replicated database servers for the tests of failover and of
# certification conflicts: a PostgreSQL primary with a streaming standby, and
# a three-node MariaDB Galera cluster. Their data, sockets, pid files and logs
# all live under STATE_DIR; they listen on 127.0.0.1 only, on ports of their
# own, so that a server already installed on the machine is never touched.
#
#   scripts/test-clusters.sh start STATE_DIR   start both clusters (reusing data already there)
#   scripts/test-clusters.sh stop STATE_DIR    stop everything started here; never fails
#
# Control commands, for the tests; each returns once the clusters are in the
# state it names, or fails with a message after a bounded wait:
#   pg-reset                  a fresh primary and an asynchronous standby, both without tables
#   pg-sync on|off            synchronous_standby_names '*' or '' on the primary
#   pg-kill-primary           kill -9 the primary and all its processes, as a machine lost
#   pg-promote                promote the standby; returns when it takes writes
#   pg-standby stop|start     stop or start the standby
#   pg-replay pause|resume    pause or resume the standby's replay
#   galera-node N stop|start|kill   shut node N down cleanly, start it (it rejoins), or kill -9 it
#   galera-recover            a primary component of all three nodes again, whatever was stopped or killed
#   galera-status             each node's size, component status, readiness and state
#
# Ports: PostgreSQL primary 5440, standby 5441. Galera node N (1..3): SQL
# 331N, group communication 45N7, incremental state transfer 45N8, rsync
# snapshot transfer 45N9.
#
# After `start`, `source STATE_DIR/env-clusters.sh` exports:
#   VARDOCKET_TEST_PG_PRIMARY, VARDOCKET_TEST_PG_STANDBY, VARDOCKET_TEST_PG_HOSTLIST
#   VARDOCKET_TEST_GALERA_1, _2, _3, VARDOCKET_TEST_GALERA_HOSTLIST
#   VARDOCKET_CLUSTER_SCRIPT, VARDOCKET_CLUSTER_STATE (for the control commands)
# The ODBC driver set-up (ODBCSYSINI) comes from the env.sh of test-servers.sh.
#
# Runs as root: the servers themselves run as the `mysql` and `postgres` users.
set -euo pipefail

readonly PG_PORTS=(5440 5441)
readonly GALERA_NODES=(1 2 3)
readonly GALERA_PROVIDER=/usr/lib/galera/libgalera_smm.so
readonly DB_USER=vd
readonly DB_PASSWORD=vdpw
readonly DB_NAME=vardocket
readonly WAIT_SECONDS=60
SCRIPT_PATH="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
readonly SCRIPT_PATH

die() {
  echo "test-clusters: $*" >&2
  exit 1
}

say() {
  echo "test-clusters: $*"
}

# shellcheck source=scripts/server-helpers.sh
source "$(dirname "$SCRIPT_PATH")/server-helpers.sh"

usage() {
  sed -n '/^#   scripts/p;/^#   pg-/p;/^#   galera-/p' "$SCRIPT_PATH" >&2
  exit 2
}

now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

elapsed_since() {
  local ms=$(($(now_ms) - $1))
  printf '%d.%01d s' $((ms / 1000)) $((ms % 1000 / 100))
}

# Runs the command until it succeeds, every 0.2 s, at most `seconds`.
wait_until() {
  local seconds=$1
  shift
  local deadline=$(($(now_ms) + seconds * 1000))
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.2
  done
}

# A pid from a pid file, if that process still runs the program `comm`:
# a pid file left by a crash may name a process that is someone else's now.
live_pid() {
  local file=$1 comm=$2 pid
  [[ -f "$file" ]] || return 1
  pid=$(head -n 1 "$file" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "$comm" ]] || return 1
  # A killed process stays a zombie until whoever inherited it reaps it.
  process_gone "$pid" && return 1
  echo "$pid"
}

# Gone, or dead and only waiting to be reaped by whoever inherited it.
process_gone() {
  local state
  state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z "$state" || "$state" == Z ]]
}

# Freeing the blocks of a large folder waits for the disk (discards, say);
# nothing needs to wait for that, so the folder is renamed and removed aside.
remove_folder() {
  [[ -e "$1" ]] || return 0
  local trash
  trash=$(mktemp -d "$STATE_DIR/trash.XXXXXX")
  mv "$1" "$trash/"
  rm -rf "$trash" >/dev/null 2>&1 &
}

# ---------------------------------------------------------------- PostgreSQL

pg_data() { echo "$STATE_DIR/pg/$1/data"; }
pg_run() { echo "$STATE_DIR/pg/$1/run"; }
pg_log() { echo "$STATE_DIR/pg/$1/postgresql.log"; }

# One query as the superuser over the node's socket (peer authentication);
# prints the bare result.
pg_query() {
  local port=$1 sql=$2
  as_postgres "$PG_BIN/psql" -X -q -tA -v ON_ERROR_STOP=1 -h "$(pg_run "$port")" -p "$port" -U postgres \
    -d postgres -c "$sql" 2>/dev/null
}

pg_accepts() {
  [[ "$(pg_query "$1" "SELECT 1")" == 1 ]]
}

pg_postmaster() {
  live_pid "$(pg_data "$1")/postmaster.pid" postgres
}

# The node that takes writes; the standby is the one that has standby.signal
# (the server removes it when promoted).
pg_primary_port() {
  local port
  for port in "${PG_PORTS[@]}"; do
    if [[ ! -f "$(pg_data "$port")/standby.signal" ]] && pg_postmaster "$port" >/dev/null \
      && [[ "$(pg_query "$port" "SELECT pg_is_in_recovery()")" == f ]]; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

pg_standby_port() {
  local port
  for port in "${PG_PORTS[@]}"; do
    if [[ -f "$(pg_data "$port")/standby.signal" ]]; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

pg_start_node() {
  local port=$1
  port_in_use "$port" && die "port $port is taken by another process"
  mkdir -p "$(pg_run "$port")"
  chown postgres:postgres "$STATE_DIR/pg/$port" "$(pg_run "$port")"
  as_postgres "$PG_BIN/pg_ctl" -D "$(pg_data "$port")" -l "$(pg_log "$port")" -w -t "$WAIT_SECONDS" \
    -o "-p $port -k '$(pg_run "$port")' -c listen_addresses=127.0.0.1" start >/dev/null \
    || { tail -n 30 "$(pg_log "$port")" >&2 || true; die "PostgreSQL on port $port did not start"; }
}

# Kills the postmaster and every process it started at the same moment, as a
# lost machine would: none of them gets to write or send anything more.
pg_kill_node() {
  local port=$1 postmaster children shm
  postmaster=$(pg_postmaster "$port") || return 0
  # Stopped, the postmaster starts no new process while its children go.
  kill -STOP "$postmaster" 2>/dev/null || true
  children=$(ps -o pid= --ppid "$postmaster" || true)
  # shellcheck disable=SC2086
  kill -KILL $children "$postmaster" 2>/dev/null || true
  local pid
  for pid in $children "$postmaster"; do
    wait_until 10 process_gone "$pid" || die "process $pid of the server on port $port did not end"
  done
  # The small System V segment that interlocks the data folder outlives a
  # killed server; it is ours (postmaster.pid names it) and nobody uses it now.
  shm=$(sed -n 7p "$(pg_data "$port")/postmaster.pid" 2>/dev/null | awk '{print $2}')
  if [[ "$shm" =~ ^[0-9]+$ ]]; then ipcrm -m "$shm" 2>/dev/null || true; fi
  # Until it is reaped, the dead postmaster still seems alive to a new one
  # that finds its pid in the socket's lock file.
  rm -f "$(pg_run "$port")/.s.PGSQL.$port" "$(pg_run "$port")/.s.PGSQL.$port.lock"
}

pg_stop_node() {
  local port=$1 mode=${2:-fast}
  pg_postmaster "$port" >/dev/null || return 0
  as_postgres "$PG_BIN/pg_ctl" -D "$(pg_data "$port")" -m "$mode" -w -t "$WAIT_SECONDS" stop >/dev/null 2>&1 || true
  pg_kill_node "$port"
}

pg_streaming_to_standby() {
  [[ "$(pg_query "$1" "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'")" == 1 ]]
}

# The initialised primary, with the test role and database and the settings
# of both nodes, kept stopped: each reset starts from a copy of it.
pg_make_pristine() {
  local pristine="$STATE_DIR/pg/pristine"
  [[ -f "$pristine/PG_VERSION" ]] && return 0
  local port=${PG_PORTS[0]} dir="$STATE_DIR/pg/${PG_PORTS[0]}"
  rm -rf "$pristine" "$dir"
  mkdir -p "$dir"
  chown postgres:postgres "$STATE_DIR/pg" "$dir"
  as_postgres test -w "$dir" \
    || die "user postgres cannot reach $dir; choose a STATE_DIR whose parents others may enter"
  local pwfile="$STATE_DIR/pg/superuser.pw"
  # initdb refuses password authentication without a superuser password.
  head -c 18 /dev/urandom | base64 >"$pwfile"
  chown postgres:postgres "$pwfile"
  chmod 600 "$pwfile"
  as_postgres "$PG_BIN/initdb" -D "$(pg_data "$port")" --username=postgres --pwfile="$pwfile" \
    --auth-local=peer --auth-host=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 --no-sync \
    >"$STATE_DIR/pg/initdb.log" 2>&1 \
    || { cat "$STATE_DIR/pg/initdb.log" >&2; die "initdb failed"; }
  # A small wal_keep_size: the standby is never far behind and the copies stay
  # small. Without fsync a reset's checkpoints do not wait for the disk; the
  # tests kill processes, never the machine, so the page cache keeps all.
  cat >>"$(pg_data "$port")/postgresql.conf" <<CONF
fsync = off
wal_level = replica
hot_standby = on
max_wal_senders = 5
wal_keep_size = 64MB
synchronous_standby_names = ''
CONF
  pg_start_node "$port"
  as_postgres "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$(pg_run "$port")" -p "$port" -U postgres -d postgres \
    -c "SET password_encryption = 'scram-sha-256'" \
    -c "CREATE ROLE $DB_USER LOGIN PASSWORD '$DB_PASSWORD'" \
    -c "CREATE DATABASE $DB_NAME OWNER $DB_USER ENCODING 'UTF8' TEMPLATE template0" >/dev/null
  pg_stop_node "$port"
  cp -a "$(pg_data "$port")" "$pristine"
  rm -f "$pristine/postmaster.opts"
}

pg_reset() {
  local primary=${PG_PORTS[0]} standby=${PG_PORTS[1]} port
  for port in "${PG_PORTS[@]}"; do
    # Whatever they hold goes, so there is no need to shut down cleanly.
    pg_stop_node "$port" immediate
    remove_folder "$(pg_data "$port")"
  done
  pg_make_pristine
  cp -a "$STATE_DIR/pg/pristine" "$(pg_data "$primary")"
  pg_start_node "$primary"
  mkdir -p "$STATE_DIR/pg/$standby"
  chown postgres:postgres "$STATE_DIR/pg/$standby"
  # Over the primary's socket as postgres (peer authentication); the
  # application_name is what synchronous_standby_names matches.
  as_postgres "$PG_BIN/pg_basebackup" -D "$(pg_data "$standby")" -c fast -X stream -R --no-sync \
    -d "host=$(pg_run "$primary") port=$primary user=postgres application_name=vardocket_standby" \
    >"$STATE_DIR/pg/basebackup.log" 2>&1 \
    || { cat "$STATE_DIR/pg/basebackup.log" >&2; die "pg_basebackup of the standby failed"; }
  pg_start_node "$standby"
  wait_until "$WAIT_SECONDS" pg_streaming_to_standby "$primary" \
    || die "the standby on port $standby does not stream from the primary on port $primary"
}

pg_require_primary() {
  pg_primary_port || die "no PostgreSQL primary is running"
}

pg_require_standby_running() {
  local port
  port=$(pg_standby_port) || die "there is no PostgreSQL standby"
  pg_accepts "$port" || die "the PostgreSQL standby on port $port is not running"
  echo "$port"
}

pg_sync_names_are() {
  [[ "$(pg_query "$1" "SHOW synchronous_standby_names")" == "$2" ]]
}

# A standby that is connected has been chosen as synchronous (or released).
pg_sync_state_is() {
  [[ "$(pg_query "$1" "SELECT count(*) FROM pg_stat_replication WHERE sync_state <> '$2'")" == 0 ]]
}

pg_sync() {
  local primary names state
  primary=$(pg_require_primary)
  case "$1" in
    on) names='*' state=sync ;;
    off) names='' state=async ;;
    *) usage ;;
  esac
  pg_query "$primary" "ALTER SYSTEM SET synchronous_standby_names = '$names'" >/dev/null \
    || die "ALTER SYSTEM on port $primary failed"
  pg_query "$primary" "SELECT pg_reload_conf()" >/dev/null
  wait_until 10 pg_sync_names_are "$primary" "$names" \
    || die "the primary on port $primary did not take synchronous_standby_names = '$names'"
  wait_until 10 pg_sync_state_is "$primary" "$state" \
    || die "the standby of the primary on port $primary is not $state"
}

pg_promoted() {
  [[ "$(pg_query "$1" "SELECT pg_is_in_recovery()")" == f ]] \
    && [[ "$(pg_query "$1" "SHOW transaction_read_only")" == off ]]
}

pg_promote() {
  local standby
  standby=$(pg_require_standby_running)
  as_postgres "$PG_BIN/pg_ctl" -D "$(pg_data "$standby")" -w -t "$WAIT_SECONDS" promote >/dev/null \
    || die "promoting the standby on port $standby failed"
  wait_until "$WAIT_SECONDS" pg_promoted "$standby" || die "the promoted server on port $standby takes no writes"
}

pg_standby() {
  local standby
  standby=$(pg_standby_port) || die "there is no PostgreSQL standby"
  case "$1" in
    stop) pg_stop_node "$standby" ;;
    start)
      pg_postmaster "$standby" >/dev/null || pg_start_node "$standby"
      local primary
      if primary=$(pg_primary_port); then
        wait_until "$WAIT_SECONDS" pg_streaming_to_standby "$primary" \
          || die "the standby on port $standby does not stream from the primary on port $primary"
      fi
      ;;
    *) usage ;;
  esac
}

pg_replay_state_is() {
  [[ "$(pg_query "$1" "SELECT pg_get_wal_replay_pause_state()")" == "$2" ]]
}

pg_replay() {
  local standby
  standby=$(pg_require_standby_running)
  case "$1" in
    pause)
      pg_query "$standby" "SELECT pg_wal_replay_pause()" >/dev/null \
        || die "pausing the replay on port $standby failed"
      # Once requested, no record is applied any more; the state says
      # "paused" when the replay next finds something to apply.
      wait_until 10 pg_replay_state_is "$standby" "paused" || pg_replay_state_is "$standby" "pause requested" \
        || die "the replay on port $standby did not pause"
      ;;
    resume)
      pg_query "$standby" "SELECT pg_wal_replay_resume()" >/dev/null \
        || die "resuming the replay on port $standby failed"
      wait_until 10 pg_replay_state_is "$standby" "not paused" || die "the replay on port $standby did not resume"
      ;;
    *) usage ;;
  esac
}

# ---------------------------------------------------------------- Galera

galera_dir() { echo "$STATE_DIR/galera/node$1"; }
galera_data() { echo "$STATE_DIR/galera/node$1/data"; }
galera_socket() { echo "$STATE_DIR/galera/node$1/run/mariadb.sock"; }
galera_pid_file() { echo "$STATE_DIR/galera/node$1/run/mariadb.pid"; }
galera_log() { echo "$STATE_DIR/galera/node$1/mariadb.log"; }
galera_sql_port() { echo "331$1"; }
galera_gcomm_port() { echo "45${1}7"; }

galera_pid() {
  live_pid "$(galera_pid_file "$1")" mariadbd
}

galera_client() {
  local node=$1
  shift
  # --no-defaults: the system's client settings name another socket.
  mariadb --no-defaults --socket="$(galera_socket "$node")" --user=root --connect-timeout=5 "$@"
}

# A global status value of the node, empty when it does not answer.
galera_status_value() {
  galera_client "$1" -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | awk '{print $2}' || true
}

galera_write_config() {
  local node=$1 dir peers="" n
  dir=$(galera_dir "$node")
  for n in "${GALERA_NODES[@]}"; do
    peers+="${peers:+,}127.0.0.1:$(galera_gcomm_port "$n")"
  done
  local gcomm options
  gcomm=$(galera_gcomm_port "$node")
  options="base_host=127.0.0.1;base_port=$gcomm;gmcast.listen_addr=tcp://127.0.0.1:$gcomm"
  options+=";ist.recv_addr=127.0.0.1:45${node}8;gcache.size=64M;evs.suspect_timeout=PT3S"
  # A shorter suspect_timeout than the default: a killed peer is dropped within
  # seconds, and the tests of a lost quorum need not wait long for it.
  cat >"$dir/my.cnf" <<CNF
[mysqld]
user = mysql
datadir = $(galera_data "$node")
socket = $(galera_socket "$node")
pid-file = $(galera_pid_file "$node")
log-error = $(galera_log "$node")
port = $(galera_sql_port "$node")
bind-address = 127.0.0.1
character-set-server = utf8mb4
collation-server = utf8mb4_general_ci
default_storage_engine = InnoDB
binlog_format = ROW
innodb_autoinc_lock_mode = 2
innodb_buffer_pool_size = 64M
innodb_log_file_size = 32M
innodb_flush_log_at_trx_commit = 2
wsrep_on = ON
wsrep_provider = $GALERA_PROVIDER
wsrep_cluster_name = vardocket_test
wsrep_cluster_address = gcomm://$peers
wsrep_node_name = node$node
wsrep_node_address = 127.0.0.1:$gcomm
wsrep_node_incoming_address = 127.0.0.1:$(galera_sql_port "$node")
wsrep_sst_method = rsync
wsrep_sst_receive_address = 127.0.0.1:45${node}9
wsrep_provider_options = "$options"
CNF
  chmod 644 "$dir/my.cnf"
}

galera_prepare_node() {
  local node=$1 dir
  dir=$(galera_dir "$node")
  mkdir -p "$dir/run" "$(galera_data "$node")"
  # The server writes its socket, pid file, log and data there as `mysql`.
  chown mysql:mysql "$dir" "$dir/run" "$(galera_data "$node")"
  galera_write_config "$node"
}

# Starts mariadbd for the node; extra arguments go to the server.
galera_launch() {
  local node=$1
  shift
  local port
  port=$(galera_sql_port "$node")
  port_in_use "$port" && die "port $port is taken by another process"
  galera_prepare_node "$node"
  # setsid: the server must outlive this script and any job control around it.
  setsid mariadbd --defaults-file="$(galera_dir "$node")/my.cnf" --wsrep-on "$@" \
    </dev/null >>"$(galera_dir "$node")/mariadbd.out" 2>&1 &
}

galera_node_synced() {
  [[ "$(galera_status_value "$1" wsrep_ready)" == ON ]] \
    && [[ "$(galera_status_value "$1" wsrep_local_state_comment)" == Synced ]] \
    && [[ "$(galera_status_value "$1" wsrep_cluster_status)" == Primary ]]
}

galera_wait_synced() {
  local node=$1
  if ! wait_until 90 galera_node_synced "$node"; then
    tail -n 30 "$(galera_log "$node")" >&2 || true
    die "Galera node $node is not synced within 90 s"
  fi
}

galera_all_ready() {
  local node
  for node in "${GALERA_NODES[@]}"; do
    [[ "$(galera_status_value "$node" wsrep_cluster_size)" == "${#GALERA_NODES[@]}" ]] || return 1
    galera_node_synced "$node" || return 1
  done
}

galera_wait_all_ready() {
  wait_until 90 galera_all_ready || { galera_status >&2; die "the Galera cluster is not whole and ready within 90 s"; }
}

galera_stop_node() {
  local node=$1 pid
  pid=$(galera_pid "$node") || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait_until "$WAIT_SECONDS" process_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait_until 10 process_gone "$pid" || true
  galera_kill_leftovers "$node"
}

galera_kill_node() {
  local node=$1 pid
  pid=$(galera_pid "$node") || return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait_until 10 process_gone "$pid" || die "mariadbd of node $node did not end"
  rm -f "$(galera_pid_file "$node")"
  galera_kill_leftovers "$node"
}

# A snapshot transfer's rsync daemon may outlive a server that went during it.
galera_kill_leftovers() {
  local pid
  if pid=$(live_pid "$(galera_data "$1")/rsync_sst.pid" rsync); then
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

# A running node that is part of a primary component, if any.
galera_primary_node() {
  local node
  for node in "${GALERA_NODES[@]}"; do
    if galera_pid "$node" >/dev/null && [[ "$(galera_status_value "$node" wsrep_cluster_status)" == Primary ]]; then
      echo "$node"
      return 0
    fi
  done
  return 1
}

galera_node() {
  local node=$1 action=$2
  [[ "$node" =~ ^[1-3]$ ]] || usage
  case "$action" in
    stop) galera_stop_node "$node" ;;
    kill) galera_kill_node "$node" ;;
    start)
      if ! galera_pid "$node" >/dev/null; then
        galera_primary_node >/dev/null || die "no Galera node is in a primary component to join; run galera-recover"
        galera_launch_joiner "$node"
      fi
      galera_wait_synced "$node"
      ;;
    *) usage ;;
  esac
}

# The last committed position (uuid:seqno) of a stopped node: its
# grastate.dat after a clean shutdown, otherwise what InnoDB recovers. Empty
# when neither tells.
galera_recovered_position() {
  local node=$1 state uuid seqno log
  state="$(galera_data "$node")/grastate.dat"
  uuid=$(awk '/^uuid:/ {print $2}' "$state" 2>/dev/null || true)
  seqno=$(awk '/^seqno:/ {print $2}' "$state" 2>/dev/null || true)
  if [[ -n "$uuid" && "$seqno" =~ ^[0-9]+$ ]]; then
    echo "$uuid:$seqno"
    return 0
  fi
  [[ -f "$(galera_data "$node")/ibdata1" ]] || return 0
  log="$(galera_dir "$node")/recover.log"
  rm -f "$log"
  mariadbd --defaults-file="$(galera_dir "$node")/my.cnf" --wsrep-recover --log-error="$log" >/dev/null 2>&1 || true
  sed -n 's/.*WSREP: Recovered position: \([0-9a-f-]*:[0-9][0-9]*\).*/\1/p' "$log" 2>/dev/null | tail -n 1
}

# Starts a node that joins the running primary component. A node that was
# killed says where it was, so that it gets only the writes it missed (an
# incremental transfer) instead of a whole snapshot.
galera_launch_joiner() {
  local node=$1 position
  galera_prepare_node "$node"
  position=$(galera_recovered_position "$node")
  if [[ -n "$position" ]]; then
    galera_launch "$node" --wsrep-start-position="$position"
  else
    galera_launch "$node"
  fi
}

galera_bootstrap_most_advanced() {
  local node best="" best_seqno=-2 best_position="" seqno position
  for node in "${GALERA_NODES[@]}"; do
    [[ -f "$(galera_data "$node")/grastate.dat" ]] || continue
    galera_prepare_node "$node"
    position=$(galera_recovered_position "$node")
    seqno=${position##*:}
    [[ "$seqno" =~ ^[0-9]+$ ]] || seqno=-1
    if ((seqno > best_seqno)); then
      best=$node
      best_seqno=$seqno
      best_position=$position
    fi
  done
  [[ -n "$best" ]] || die "no Galera node has a state to bootstrap from"
  say "bootstrapping Galera from node $best (seqno $best_seqno)"
  # The node with the last commits may start the new cluster.
  sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(galera_data "$best")/grastate.dat"
  if [[ -n "$best_position" ]]; then
    galera_launch "$best" --wsrep-new-cluster --wsrep-start-position="$best_position"
  else
    galera_launch "$best" --wsrep-new-cluster
  fi
  galera_wait_synced "$best"
}

galera_recover() {
  local node best="" best_committed=-1 committed
  if ! galera_primary_node >/dev/null; then
    # A survivor without quorum is made the primary component; of several,
    # the one with the last commits.
    for node in "${GALERA_NODES[@]}"; do
      galera_pid "$node" >/dev/null || continue
      committed=$(galera_status_value "$node" wsrep_last_committed)
      [[ "$committed" =~ ^[0-9]+$ ]] || continue
      if ((committed > best_committed)); then
        best=$node
        best_committed=$committed
      fi
    done
    if [[ -n "$best" ]]; then
      say "making Galera node $best a primary component"
      galera_client "$best" -e "SET GLOBAL wsrep_provider_options='pc.bootstrap=YES'" \
        || die "pc.bootstrap on node $best failed"
      galera_wait_synced "$best"
    else
      # A server that runs but never answers counts as lost.
      for node in "${GALERA_NODES[@]}"; do galera_kill_node "$node"; done
      galera_bootstrap_most_advanced
    fi
  fi
  # All at once: a donor serves one transfer at a time, but a joiner that
  # finds none free asks again within a second, and the start-ups overlap.
  for node in "${GALERA_NODES[@]}"; do
    galera_pid "$node" >/dev/null || galera_launch_joiner "$node"
  done
  galera_wait_all_ready
}

galera_status() {
  local node
  for node in "${GALERA_NODES[@]}"; do
    if ! galera_pid "$node" >/dev/null; then
      echo "node $node (port $(galera_sql_port "$node")): not running"
      continue
    fi
    printf 'node %s (port %s): wsrep_cluster_size=%s wsrep_cluster_status=%s wsrep_ready=%s ' \
      "$node" "$(galera_sql_port "$node")" "$(galera_status_value "$node" wsrep_cluster_size)" \
      "$(galera_status_value "$node" wsrep_cluster_status)" "$(galera_status_value "$node" wsrep_ready)"
    echo "wsrep_local_state_comment=$(galera_status_value "$node" wsrep_local_state_comment)"
  done
}

galera_start() {
  local first=${GALERA_NODES[0]} node
  mkdir -p "$STATE_DIR/galera"
  if [[ -d "$(galera_data "$first")/mysql" ]]; then
    # Data from an earlier start: whatever state it was left in.
    galera_recover
    return 0
  fi
  galera_prepare_node "$first"
  mariadb-install-db --no-defaults --user=mysql --datadir="$(galera_data "$first")" \
    --auth-root-authentication-method=socket --skip-test-db >"$(galera_dir "$first")/install.log" 2>&1 \
    || { cat "$(galera_dir "$first")/install.log" >&2; die "mariadb-install-db failed"; }
  galera_launch "$first" --wsrep-new-cluster
  galera_wait_synced "$first"
  # The server names a TCP client from 127.0.0.1 'localhost' (it resolves
  # names), so the user exists for both; tests create databases named vardocket_*.
  galera_client "$first" <<SQL
CREATE DATABASE IF NOT EXISTS $DB_NAME CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$DB_PASSWORD';
CREATE USER IF NOT EXISTS '$DB_USER'@'localhost' IDENTIFIED BY '$DB_PASSWORD';
GRANT ALL PRIVILEGES ON \`$DB_NAME%\`.* TO '$DB_USER'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`$DB_NAME%\`.* TO '$DB_USER'@'localhost';
SQL
  # Copies of the first node, shut down cleanly, are at the cluster's
  # position already: the others join without any state transfer.
  galera_stop_node "$first"
  for node in "${GALERA_NODES[@]:1}"; do
    galera_prepare_node "$node"
    rm -rf "$(galera_data "$node")"
    cp -a "$(galera_data "$first")" "$(galera_data "$node")"
    # The saved view names the first node's identity; a copy is a node of its own.
    rm -f "$(galera_data "$node")/gvwstate.dat"
    sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$(galera_data "$node")/grastate.dat"
  done
  galera_launch "$first" --wsrep-new-cluster
  galera_wait_synced "$first"
  galera_recover
}

# ---------------------------------------------------------------- environment

write_env_file() {
  local driver
  for driver in "PostgreSQL Unicode" "MariaDB Unicode"; do
    grep -q "^\[$driver\]" /etc/odbcinst.ini 2>/dev/null || die "no ODBC driver [$driver] in /etc/odbcinst.ini"
  done
  local login="Database=$DB_NAME;UID=$DB_USER;PWD=$DB_PASSWORD"
  local pg="Driver={PostgreSQL Unicode};Server=127.0.0.1"
  local read_write="pqopt={target_session_attrs=read-write}"
  local galera="Driver={MariaDB Unicode};Server=127.0.0.1"
  cat >"$STATE_DIR/env-clusters.sh" <<ENV
# Written by scripts/test-clusters.sh; source it with the env.sh of test-servers.sh.
export VARDOCKET_TEST_PG_PRIMARY='$pg;Port=${PG_PORTS[0]};$login'
export VARDOCKET_TEST_PG_STANDBY='$pg;Port=${PG_PORTS[1]};$login'
export VARDOCKET_TEST_PG_HOSTLIST='$pg,127.0.0.1;Port=${PG_PORTS[0]},${PG_PORTS[1]};$login;$read_write'
export VARDOCKET_TEST_GALERA_1='$galera;Port=3311;$login'
export VARDOCKET_TEST_GALERA_2='$galera;Port=3312;$login'
export VARDOCKET_TEST_GALERA_3='$galera;Port=3313;$login'
export VARDOCKET_TEST_GALERA_HOSTLIST='$galera:3311,127.0.0.1:3312,127.0.0.1:3313;$login'
export VARDOCKET_CLUSTER_SCRIPT='$SCRIPT_PATH'
export VARDOCKET_CLUSTER_STATE='$STATE_DIR'
ENV
  say "environment in $STATE_DIR/env-clusters.sh"
}

stop_all() {
  local node port pid
  for node in "${GALERA_NODES[@]}"; do
    [[ -d "$(galera_dir "$node")" ]] || continue
    # All at once: a node that waits for the others' shutdown messages would otherwise time out.
    if pid=$(galera_pid "$node"); then kill -TERM "$pid" 2>/dev/null || true; fi
  done
  for node in "${GALERA_NODES[@]}"; do
    [[ -d "$(galera_dir "$node")" ]] && galera_stop_node "$node"
  done
  if [[ -d "$STATE_DIR/pg" ]]; then
    PG_BIN=$(postgres_bin_dir 2>/dev/null) || PG_BIN=/nonexistent
    for port in "${PG_PORTS[@]}"; do pg_stop_node "$port"; done
  fi
}

# ---------------------------------------------------------------- main

[[ $# -ge 2 ]] || usage
command=$1
shift
if [[ "$command" == stop ]]; then
  # Stopping must never fail: it runs from traps, after servers may be gone.
  # What cannot be stopped is told, and the rest is still stopped.
  set +e
  die() {
    echo "test-clusters: $*" >&2
    return 1
  }
  [[ -d "$1" ]] || exit 0
  STATE_DIR=$(cd "$1" && pwd)
  stopping=$(now_ms)
  stop_all
  say "stopped in $(elapsed_since "$stopping")"
  exit 0
fi

[[ $(id -u) -eq 0 ]] || die "run as root: the servers are started as the mysql and postgres users"
# mariadb-install-db cannot handle blanks in its data folder's path.
[[ "$1" != *[[:space:]]* ]] || die "STATE_DIR must not contain blanks: $1"
if [[ "$command" == start ]]; then
  mkdir -p "$1"
  # The servers run as other users and must be able to enter the folder.
  chmod 755 "$1"
fi
[[ -d "$1" ]] || die "no state folder $1; run start first"
STATE_DIR=$(cd "$1" && pwd)
shift
PG_BIN=$(postgres_bin_dir)
[[ -f "$GALERA_PROVIDER" ]] || die "no Galera provider at $GALERA_PROVIDER (is galera-4 installed?)"
started=$(now_ms)

case "$command:$#" in
  start:0)
    pg_reset
    say "PostgreSQL primary on 127.0.0.1:${PG_PORTS[0]}, standby on ${PG_PORTS[1]} ($(elapsed_since "$started"))"
    galera_start
    say "Galera nodes on 127.0.0.1:3311, 3312 and 3313 ($(elapsed_since "$started"))"
    write_env_file
    ;;
  pg-reset:0) pg_reset ;;
  pg-sync:1) pg_sync "$1" ;;
  pg-kill-primary:0)
    primary=$(pg_require_primary)
    pg_kill_node "$primary"
    ;;
  pg-promote:0) pg_promote ;;
  pg-standby:1) pg_standby "$1" ;;
  pg-replay:1) pg_replay "$1" ;;
  galera-node:2) galera_node "$1" "$2" ;;
  galera-recover:0) galera_recover ;;
  galera-status:0) galera_status ;;
  *) usage ;;
esac
[[ "$command" == galera-status ]] || say "$command${*:+ $*} done in $(elapsed_since "$started")"
