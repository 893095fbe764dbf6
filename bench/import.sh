#!/usr/bin/env bash
# The import benchmark: builds a release vardocket-import, starts private
# servers on ports of their own (3327 and 5453 unless VARDOCKET_MARIADB_PORT
# and VARDOCKET_POSTGRESQL_PORT say otherwise, so the shared test servers on
# 3307 and 5433 are left alone), prints the figures, stops the servers.
# Usage: bench/import.sh [--records N] [--jobs N] [--rounds N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VARDOCKET_MARIADB_PORT=${VARDOCKET_MARIADB_PORT:-3327}
export VARDOCKET_POSTGRESQL_PORT=${VARDOCKET_POSTGRESQL_PORT:-5453}
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOCKET_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target vardocket-import >/dev/null
state=$(mktemp -d /tmp/vardocket-import-bench-servers.XXXXXX)
chmod 755 "$state"
trap '"$root/scripts/test-servers.sh" stop "$state" || true; rm -rf "$state"' EXIT
"$root/scripts/test-servers.sh" start "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/env.sh"
python3 "$root/bench/bench_import.py" "$root/build-release/src/import/vardocket-import" "$root/schema" "$@"
