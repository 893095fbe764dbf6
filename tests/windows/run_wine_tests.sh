#!/usr/bin/env bash
# Builds the Windows binaries with MinGW-w64 and runs the Windows tests under
# Wine:
#   - the profile-reader differential test (a Windows program comparing our
#     reader with GetPrivateProfileStringA / GetPrivateProfileIntA);
#   - the end-to-end table (wine_e2e_tests, a Linux GoogleTest program that
#     starts Vardocket.exe through Wine, against SQLite and, when their
#     variables are set, MariaDB and PostgreSQL);
#   - the Windows distribution (run_msi_tests.sh: the MSI package installed,
#     used, upgraded and removed, and the zip, in a Wine prefix of its own).
# Usage: tests/windows/run_wine_tests.sh WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]
# LINUX_BUILD_DIR (default: build) is the Linux test build holding
# tests/windows/wine_e2e_tests. Source the test servers' env.sh first for the
# server databases. Prints "wine: N passed, N failed" and exits non-zero on
# any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]" >&2
  exit 2
fi
windows_build=$(mkdir -p "$1" && cd "$1" && pwd)
linux_build=$(cd "${2:-$root/build}" && pwd) || { echo "no Linux build folder ${2:-$root/build}" >&2; exit 2; }
toolchain="$root/cmake/toolchain-mingw-w64.cmake"

echo "== Windows build in $windows_build"
cmake -S "$root" -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVARDOCKET_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$windows_build" || exit 1
cmake -S "$root/tests/windows/programs" -B "$windows_build/test-programs" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build "$windows_build/test-programs" || exit 1

e2e="$linux_build/tests/windows/wine_e2e_tests"
if [ ! -x "$e2e" ]; then
  echo "no $e2e: build the Linux tests first" >&2
  exit 1
fi

# A private Wine prefix for this run, removed at the end with its wineserver.
WINEPREFIX=$(mktemp -d /tmp/vardocket-wine.XXXXXX)
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: the tool needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its ANSI code page (1252 here) from the locale, and the Linux
# ODBC driver manager its character set for the drivers (UTF-8).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
echo "== Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }

passed=0
failed=0

echo "== profile reader: our reader against the system's, under Wine"
differential=$(wine "$windows_build/test-programs/profile_reader_differential.exe" 2>/dev/null | tr -d '\r')
echo "$differential"
line=$(printf '%s\n' "$differential" | grep -E '^profile reader: [0-9]+ passed, [0-9]+ failed' | tail -1)
if [ -n "$line" ]; then
  passed=$((passed + $(echo "$line" | sed -E 's/.* ([0-9]+) passed.*/\1/')))
  failed=$((failed + $(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')))
else
  echo "the differential test printed no summary" >&2
  failed=$((failed + 1))
fi

echo "== end-to-end under Wine"
log=$(mktemp /tmp/vardocket-wine-e2e.XXXXXX)
VARDOCKET_WINDOWS_BUILD="$windows_build" "$e2e" 2>&1 | tee "$log"
e2e_status=${PIPESTATUS[0]}
e2e_passed=$(grep -cE '^\[       OK \] .*\([0-9]+ ms\)$' "$log")
e2e_failed=$(grep -cE '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$log")
if [ "$e2e_status" -ne 0 ] && [ "$e2e_failed" -eq 0 ]; then e2e_failed=1; fi
rm -f "$log"
passed=$((passed + e2e_passed))
failed=$((failed + e2e_failed))

echo "== the MSI package and the zip under Wine"
log=$(mktemp /tmp/vardocket-wine-msi.XXXXXX)
"$root/tests/windows/run_msi_tests.sh" "$windows_build" 2>&1 | tee "$log"
msi_status=${PIPESTATUS[0]}
line=$(grep -E '^msi: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
rm -f "$log"
msi_passed=0
msi_failed=0
if [ -n "$line" ]; then
  msi_passed=$(echo "$line" | sed -E 's/.* ([0-9]+) passed.*/\1/')
  msi_failed=$(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')
fi
if [ "$msi_status" -ne 0 ] && [ "$msi_failed" -eq 0 ]; then msi_failed=1; fi
passed=$((passed + msi_passed))
failed=$((failed + msi_failed))

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
