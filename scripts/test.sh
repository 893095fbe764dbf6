#!/usr/bin/env bash
# Runs every test of Vardocket on a Debian 12 machine: installs what the tests
# need, builds (a normal build and a sanitizer build of the unit tests; the
# libraries with clang for its thread-safety check is a step of its own),
# starts private MariaDB and PostgreSQL servers on their own ports, and the
# replicated test clusters (a PostgreSQL primary with a streaming standby, a
# three-node Galera cluster), runs the tests and stops servers and clusters
# again, whatever happened.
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
cluster_state=$(mktemp -d /tmp/vardocket-clusters.XXXXXX)
chmod 755 "$cluster_state"
# Both stops run, whatever the other did.
stop_servers() {
  "$root/scripts/test-clusters.sh" stop "$cluster_state" || true
  rm -rf "$cluster_state"
  "$root/scripts/test-servers.sh" stop "$state" || true
  rm -rf "$state"
}
trap stop_servers EXIT
"$root/scripts/test-servers.sh" start "$state"
# shellcheck disable=SC1091
source "$state/env.sh"
"$root/scripts/test-clusters.sh" start "$cluster_state"
# shellcheck disable=SC1091
source "$cluster_state/env-clusters.sh"
# A test that cannot reach a database it needs fails here; it is never skipped.
export VARDOCKET_REQUIRE_LIVE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

passed=0
failed=0
# Runs one step of the test pass; a failing step is counted, and the others still run.
step() {
  local title=$1
  shift
  echo "== $title"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== FAILED: $title"
  fi
}

step "no include cycle between the files of src/, no include across the layer map" python3 "$root/scripts/check-include-cycles.py" "$root/src"
# Which mutex guards which field is checked by clang (cmake/ThreadSafety.cmake):
# the libraries alone, which is all that holds the annotations.
thread_safety_build() {
  CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDOCKET_BUILD_TESTS=OFF \
    >/dev/null && cmake --build build-clang -j "$jobs" --target vardocket_libraries
}
step "thread-safety annotations checked by clang (-Wthread-safety as errors)" thread_safety_build
# The live database tests (label live) and the sweeps that fail every ODBC
# call in turn (label faults) run here too: they pass under the sanitizers,
# which find what a failure path leaks or touches after freeing.
step "unit, live database and fault-injection tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  ctest --test-dir build-asan -L 'unit|live|faults' --output-on-failure
step "unit, live database and end-to-end tests" ctest --test-dir build -LE 'reliability|cluster' -j "$jobs" \
  --output-on-failure
step "reliability tests" ctest --test-dir build -L reliability --output-on-failure
step "replicated database tests (PostgreSQL primary and standby, three-node Galera cluster)" \
  ctest --test-dir build -L cluster --output-on-failure
step "fuzzing: each target 20 s under AddressSanitizer and UndefinedBehaviorSanitizer" \
  "$root/tests/fuzz/run_fuzzers.sh" 20 "$root/build-fuzz"
step "Windows build under Wine" "$root/tests/windows/run_wine_tests.sh" "$root/build-win" "$root/build"
step "package install test" "$root/tests/package/run_package_test.sh" "$root/build"

echo "test steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
