# Helpers that scripts/test-servers.sh and scripts/test-clusters.sh share;
# sourced by both, after each has defined its own die().

# The newest installed major version's server binaries.
postgres_bin_dir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [[ -n "$dir" && -x "$dir/initdb" ]] || die "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin"
  echo "$dir"
}

# The servers run as `postgres`; so do their tools that touch the data folder.
as_postgres() {
  runuser -u postgres -- "$@"
}

port_in_use() {
  # /dev/tcp connects when something listens there.
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
