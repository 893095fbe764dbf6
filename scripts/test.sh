#!/usr/bin/env bash
# Runs every test of Vardocket on a Debian 12 machine: installs what the tests
# need, builds (a normal build and a sanitizer build of the unit tests), starts
# private MariaDB and PostgreSQL servers on their own ports, runs the tests and
# stops the servers again, whatever happened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/install-packages.sh" --test

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDOCKET_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDOCKET_SANITIZE=ON -DVARDOCKET_BUILD_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"

state=$(mktemp -d /tmp/vardocket-servers.XXXXXX)
chmod 755 "$state"
stop_servers() { "$root/scripts/test-servers.sh" stop "$state" || true; rm -rf "$state"; }
trap stop_servers EXIT
"$root/scripts/test-servers.sh" start "$state"
# shellcheck disable=SC1091
source "$state/env.sh"
# A test that cannot reach a database it needs fails here; it is never skipped.
export VARDOCKET_REQUIRE_LIVE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-asan -L unit --output-on-failure || status=1
echo "== all tests"
ctest --test-dir build --output-on-failure || status=1
echo "== Windows build under Wine"
"$root/tests/windows/run_wine_tests.sh" "$root/build-win" "$root/build" || status=1
if [ -x "$root/tests/package/run_package_test.sh" ]; then
  echo "== package install test"
  "$root/tests/package/run_package_test.sh" "$root/build" || status=1
fi
exit "$status"
