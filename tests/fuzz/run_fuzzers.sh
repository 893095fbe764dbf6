#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for SECONDS seconds, starting from
# its seed corpus in tests/fuzz/corpus/<target>. The corpus is copied to a
# temporary folder first, so the source tree stays as it is.
#
#   tests/fuzz/run_fuzzers.sh SECONDS [BUILD_DIR]    (BUILD_DIR: build-fuzz)
#
# Prints one line per target and exits non-zero when a target crashed, a
# sanitizer reported something or an invariant broke; the log and the input
# that did it stay in the folder printed then. Needs clang and its fuzzer
# run time (scripts/install-packages.sh --test installs them).
set -euo pipefail

usage() {
  echo "usage: $0 SECONDS [BUILD_DIR]" >&2
  exit 2
}
[[ $# -ge 1 && $# -le 2 && "$1" =~ ^[1-9][0-9]*$ ]] || usage
seconds=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build-fuzz}
targets=(ini_reader connection_string statement_composer)

command -v clang++ >/dev/null || { echo "run_fuzzers: clang++ is not installed" >&2; exit 1; }

echo "== building the fuzz targets in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARDOCKET_BUILD_TESTS=ON -DVARDOCKET_SANITIZE=ON -DVARDOCKET_FUZZ=ON >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]/%/_fuzzer}" >/dev/null

work=$(mktemp -d /tmp/vardocket-fuzz.XXXXXX)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=0
printf '%-20s %-8s %12s %8s\n' target result runs corpus
for target in "${targets[@]}"; do
  corpus="$work/$target/corpus"
  artifacts="$work/$target/artifacts"
  log="$work/$target/fuzz.log"
  mkdir -p "$corpus" "$artifacts"
  cp -R "$root/tests/fuzz/corpus/$target/." "$corpus/"
  status=0
  # -max_len: room for values beyond the reader's 4095-byte limit.
  "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [[ $status -eq 0 ]]; then
    result=ok
  else
    result=FAILED
    failed=1
  fi
  printf '%-20s %-8s %12s %8s\n' "$target" "$result" "${runs:-?}" "$(ls "$corpus" | wc -l)"
done

if [[ $failed -ne 0 ]]; then
  echo "run_fuzzers: a target failed; logs and the inputs that broke it are under $work" >&2
  for target in "${targets[@]}"; do
    log="$work/$target/fuzz.log"
    if grep -qE 'ERROR: |invariant broken|runtime error' "$log"; then
      echo "---- $target" >&2
      grep -E -A20 'ERROR: |invariant broken|runtime error' "$log" | head -n 40 >&2
    fi
  done
  exit 1
fi
rm -rf "$work"
