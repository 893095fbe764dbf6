#!/usr/bin/env bash
# ThreadSanitizer over the time limits: the runner's threads, the cancel, the
# abandoned call and the program's end. Builds build-tsan with
# -DVARDOCKET_SANITIZE_THREAD=ON and runs, with every process under the
# sanitizer (the test binaries and each vardocket they start):
#   - the unit tests of the runner, of the program's end and of the ODBC component;
#   - the live time-out tests: silent listeners, SQLite locks, servers that
#     trickle or withhold their answers (MisbehavingServerTest) and frozen
#     private servers.
# Every report goes to a file of its own; the script prints them all and
# fails when there is one (or when a test fails). A process under the
# sanitizer waits a second at a normal exit (while other threads, such as the
# runner's idle one, still exist) to catch races with the exit itself, so
# durations printed here run about a second longer than in the normal build.
#
#   scripts/tsan-timeouts.sh [BUILD_DIR]      (default: build-tsan)
#
# The test servers: those of the environment when VARDOCKET_TEST_MARIADB and
# VARDOCKET_TEST_POSTGRESQL are set (scripts/test-servers.sh's env.sh), else
# private ones started here on VARDOCKET_MARIADB_PORT / VARDOCKET_POSTGRESQL_PORT
# (3317 / 5443) and stopped at the end. VARDOCKET_TSAN_FILTER replaces the
# live tests' gtest filter. Runs as root (the servers), like scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
filter=${VARDOCKET_TSAN_FILTER:-'Drivers/SilentServerTest.*:SqliteLockTimeoutTest.*:Servers/MisbehavingServerTest.*:PrivateServers/FrozenServerTest.*'}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDOCKET_SANITIZE_THREAD=ON \
  -DVARDOCKET_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vardocket vardocket-import database_unit_tests reliability_tests

reports=$(mktemp -d /tmp/vardocket-tsan.XXXXXX)
state=""
cleanup() {
  if [[ -n "$state" ]]; then
    "$root/scripts/test-servers.sh" stop "$state" >/dev/null || true
    rm -rf "$state"
  fi
}
trap cleanup EXIT
if [[ -z "${VARDOCKET_TEST_MARIADB:-}" || -z "${VARDOCKET_TEST_POSTGRESQL:-}" ]]; then
  state=$(mktemp -d /tmp/vardocket-tsan-servers.XXXXXX)
  chmod 755 "$state"
  VARDOCKET_MARIADB_PORT=${VARDOCKET_MARIADB_PORT:-3317} VARDOCKET_POSTGRESQL_PORT=${VARDOCKET_POSTGRESQL_PORT:-5443} \
    "$root/scripts/test-servers.sh" start "$state" >/dev/null
  # shellcheck disable=SC1091
  source "$state/env.sh"
fi
export VARDOCKET_REQUIRE_LIVE=1
# Each process writes its reports to a file of its own (the tool's standard
# error is its caller's business); a report does not end the process.
export TSAN_OPTIONS="log_path=$reports/report halt_on_error=0 second_deadlock_stack=1"

status=0
"$build/tests/unit/database_unit_tests" --gtest_filter='BoundedCallRunner*:EndProgram*:OdbcComponent*' || status=1
"$build/tests/reliability/reliability_tests" --gtest_filter="$filter" || status=1

shopt -s nullglob
found=("$reports"/report*)
for report in "${found[@]}"; do
  echo "== $report"
  cat "$report"
done
echo "ThreadSanitizer: ${#found[@]} report file(s)"
rm -rf "$reports"
[[ $status -eq 0 && ${#found[@]} -eq 0 ]]
