#!/usr/bin/env bash
# Benchmarks of one registration call: builds a release binary, starts the
# private test servers, prints the figures, stops the servers.
# Usage: bench/run.sh [--runs N] [--sizes 0,10000,1000000] [--baseline OTHER_VARDOCKET_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh" --test
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOCKET_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target vardocket >/dev/null
state=$(mktemp -d /tmp/vardocket-bench-servers.XXXXXX)
chmod 755 "$state"
trap '"$root/scripts/test-servers.sh" stop "$state" || true; rm -rf "$state"' EXIT
"$root/scripts/test-servers.sh" start "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/env.sh"
python3 "$root/bench/bench_registration.py" "$root/build-release/src/driver/vardocket" "$root/schema" "$@"
