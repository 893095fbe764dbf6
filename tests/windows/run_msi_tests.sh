#!/usr/bin/env bash
# Tests the Windows distribution the way an administrator uses it, under Wine:
# builds it with scripts/build-windows.sh twice (the project's version and a
# higher one), then in one private Wine prefix
#   - installs the MSI silently and finds the files in Program Files\Vardocket,
#     the same as in the zip, and the folder on the system PATH;
#   - registers a file in an SQLite database with the installed Vardocket.exe
#     and takes it back (through Wine's ODBC, which hands the calls to the
#     Linux driver manager and its SQLite driver);
#   - edits the settings file, upgrades in place with the higher version and
#     finds the edit kept; refuses to go back to the lower version;
#   - registers the event source Vardocket (its registry key, with
#     Vardocket.exe as the message file) and removes it on uninstall;
#   - uninstalls: the programs go, the edited settings file stays, and a new
#     installation keeps it too;
#   - unpacks the zip and runs its Vardocket.exe test.
# Usage: tests/windows/run_msi_tests.sh [WINDOWS_BUILD_DIR]
# WINDOWS_BUILD_DIR is the cross-build folder (default: build-win). Prints
# each check's result and "msi: N passed, N failed"; exits non-zero on any
# failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
windows_build=${1:-$root/build-win}

work=$(mktemp -d /tmp/vardocket-msi.XXXXXX)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: the packages need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The tool runs as a script would start it: no pause after a message, no display.
export VARDOCKET_PAUSE_MS=0
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check NAME COMMAND...: runs one check and prints its result.
check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "  ok      $name"
    passed=$((passed + 1))
  else
    echo "  FAILED  $name"
    sed 's/^/          | /' "$work/check.log" | tail -n 20
    failed=$((failed + 1))
  fi
}
summary() {
  echo "msi: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

build() { "$root/scripts/build-windows.sh" --build-dir "$windows_build" "$@" >>"$work/build.log" 2>&1; }
build_failed() {
  tail -n 30 "$work/build.log"
  echo "the Windows packages could not be built"
  failed=$((failed + 1))
  summary
  exit 1
}
echo "== packages"
build "$work/old" || build_failed
# The project's version, as the package names it, and one patch level higher.
packages=("$work/old/"Vardocket-*-x64.msi)
old_msi=${packages[0]}
version=$(basename "$old_msi" | sed -nE 's/^Vardocket-([0-9]+\.[0-9]+\.[0-9]+)-x64\.msi$/\1/p')
[ -n "$version" ] || build_failed
higher="${version%.*}.$((${version##*.} + 1))"
build --version "$higher" "$work/new" || build_failed
# A rebuild of the same version: a package with a ProductCode of its own.
build --version "$higher" "$work/rebuilt" || build_failed
echo "   $version and $higher (twice)"
new_msi="$work/new/Vardocket-$higher-x64.msi"
old_zip="$work/old/Vardocket-$version-x64.zip"
check "build-windows.sh wrote Vardocket-$version-x64.msi and .zip, and the same for $higher" \
  test -s "$old_msi" -a -s "$old_zip" -a -s "$new_msi" -a -s "$work/new/Vardocket-$higher-x64.zip"
mkdir -p "$work/zip"
check "the zip unpacks into a folder Vardocket" unzip -q "$old_zip" -d "$work/zip"
shipped="$work/zip/Vardocket"

echo "== Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; failed=1; summary; exit 1; }
installed="$WINEPREFIX/drive_c/Program Files/Vardocket"
tool='C:\Program Files\Vardocket\Vardocket.exe'
settings="$installed/Vardocket.ini"
database="$work/documents.db"

silent_msiexec() {  # ACTION PACKAGE: msiexec /i or /x, silent
  wine msiexec "$1" "$(winepath -w "$2" 2>/dev/null)" /qn
}
# The registered products of this UpgradeCode's family, as "name version" lines.
products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { name = ""; version = "" }
         $1 == "DisplayName" { name = $3 }
         $1 == "DisplayVersion" { version = $3; if (name == "Vardocket") print name, version }'
}
system_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH 2>/dev/null | tr -d '\r'
}
path_entries() { system_path | grep -oiF 'C:\Program Files\Vardocket' | wc -l; }
on_path_times() { [ "$(path_entries)" -eq "$1" ] || { system_path; return 1; }; }
event_source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Vardocket'
# The event source names Vardocket.exe as its message file.
event_source_registered() {
  local values
  values=$(wine reg query "$event_source_key" 2>/dev/null | tr -d '\r')
  printf '%s\n' "$values"
  grep -qiF 'EventMessageFile    REG_SZ    C:\Program Files\Vardocket\Vardocket.exe' <<<"$values" &&
    grep -qi 'TypesSupported    REG_DWORD    0x7' <<<"$values"
}
event_source_gone() { ! wine reg query "$event_source_key" >/dev/null 2>&1; }
expect_products() { [ "$(products)" = "$1" ] || { echo "registered: '$(products)', expected '$1'"; return 1; }; }

# Runs a Windows program under Wine; its output in $work/out, status in $status.
run() {
  wine "$@" >"$work/out" 2>"$work/err"
  status=$?
}
expect_run() {  # STATUS OUTPUT PROGRAM ARGS...
  local want_status=$1 want_output=$2
  shift 2
  run "$@"
  if [ "$status" -ne "$want_status" ] || [ "$(cat "$work/out")" != "$want_output" ]; then
    echo "status $status (expected $want_status), output:"
    cat "$work/out"
    echo "expected:"
    printf '%s\n' "$want_output"
    return 1
  fi
}
rows() { sqlite3 "$database" "SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK FROM DOCUMENTS_MNG"; }
expect_rows() { [ "$(rows)" = "$1" ] || { echo "rows: '$(rows)', expected '$1'"; return 1; }; }
# Points the active ConnectionString of a settings file at the test database,
# keeping the file's CRLF line ends.
use_database() {
  sed -i "s|^ConnectionString=.*|ConnectionString=Driver=SQLite3;Database=$database;NoCreat=1\r|" "$1"
}
crlf_ascii() {  # FILE: Windows line ends on every line, nothing but ASCII
  local lines crlf
  lines=$(wc -l <"$1")
  crlf=$(grep -c $'\r$' "$1")
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || { echo "$crlf of $lines lines end in CR LF"; return 1; }
  ! LC_ALL=C grep -n '[^[:print:][:space:]]' "$1"
}
settings_keys() {  # FILE: the keys the settings file sets and explains
  local key
  for key in ConnectionString ConnectionTimeout CommandTimeout MsgBoxOnError DetailedLog LogFile SystemLog; do
    grep -q "^$key=" "$1" && grep -q "^; $key (default: " "$1" || { echo "$key is not set and explained"; return 1; }
  done
  grep -q '^;ConnectionString=Driver={SQLite3 ODBC Driver};.*NoCreat=1' "$1" || { echo "no SQLite example with NoCreat=1"; return 1; }
}

echo "== install $version"
check "msiexec /i Vardocket-$version-x64.msi /qn exits 0" silent_msiexec /i "$old_msi"
check "Program Files\\Vardocket holds exactly the files of the zip" diff -r "$shipped" "$installed"
check "the programs are there: Vardocket.exe, vardocket-import.exe, vardocket-encode.exe" \
  test -f "$installed/Vardocket.exe" -a -f "$installed/vardocket-import.exe" -a -f "$installed/vardocket-encode.exe" \
  -a -f "$installed/schema/sqlite.sql"
check "Vardocket.ini has CR LF line ends and only ASCII" crlf_ascii "$settings"
check "Vardocket.ini sets and explains every key" settings_keys "$settings"
check "one product Vardocket $version is registered" expect_products "Vardocket $version"
check "the install folder is on the system PATH" on_path_times 1
check "the event source Vardocket is registered, Vardocket.exe its message file" event_source_registered

echo "== the installed Vardocket.exe against SQLite"
create_database() { sqlite3 "$database" <"$installed/schema/sqlite.sql" && sqlite3 "$database" 'SELECT COUNT(*) FROM DOCUMENTS_MNG'; }
check "the installed schema script creates DOCUMENTS_MNG" create_database
cp "$settings" "$work/edited.ini"
use_database "$work/edited.ini"
check "the settings file is edited in place" cp "$work/edited.ini" "$settings"
check "Vardocket.exe test connects" expect_run 0 $'\nConnection OK:' "$tool" test
check "Vardocket.exe registers scan.pdf" expect_run 0 "" "$tool" 1 323 12345 scan.pdf anna "invoice copy" 7
check "the row is in DOCUMENTS_MNG" expect_rows "1|323|0000123450007|scan.pdf|anna|invoice copy"
check "Vardocket.exe /rollback takes it back" expect_run 0 "" "$tool" 1 323 12345 scan.pdf anna /rollback 7
check "DOCUMENTS_MNG is empty again" expect_rows ""

echo "== upgrade to $higher"
check "msiexec /i Vardocket-$higher-x64.msi /qn exits 0" silent_msiexec /i "$new_msi"
check "one product Vardocket $higher is registered, $version is gone" expect_products "Vardocket $higher"
check "the files were replaced in place (README.txt names $higher)" grep -q "^Version $higher" "$installed/README.txt"
check "the edited Vardocket.ini survived the upgrade" cmp "$work/edited.ini" "$settings"
check "the upgraded Vardocket.exe registers with the kept settings" \
  expect_run 0 "" "$tool" 1 323 12345 scan.pdf anna "after upgrade" 7
check "the row is in DOCUMENTS_MNG" expect_rows "1|323|0000123450007|scan.pdf|anna|after upgrade"
check "the install folder is on the system PATH once" on_path_times 1
check "the event source is still registered" event_source_registered
check "a rebuilt Vardocket-$higher-x64.msi installs over the same version and exits 0" \
  silent_msiexec /i "$work/rebuilt/Vardocket-$higher-x64.msi"
check "one product Vardocket $higher is registered, not two" expect_products "Vardocket $higher"
check "the edited Vardocket.ini survived that too" cmp "$work/edited.ini" "$settings"
refuse_downgrade() { ! silent_msiexec /i "$old_msi"; }
check "Vardocket-$version-x64.msi refuses to replace $higher" refuse_downgrade
still_higher() { expect_products "Vardocket $higher" && grep -q "^Version $higher" "$installed/README.txt"; }
check "Vardocket $higher is still the one registered, its files in place" still_higher

echo "== uninstall"
# A value the package did not write (as an administrator's tool may add):
# the uninstall removes the whole key all the same, not only its own values.
add_foreign_value() { wine reg add "$event_source_key" /v CategoryCount /t REG_DWORD /d 0 /f; }
check "a value the package did not write is added to the event source's key" add_foreign_value
check "msiexec /x Vardocket-$higher-x64.msi /qn exits 0" silent_msiexec /x "$new_msi"
only_settings_left() { [ "$(ls -A "$installed")" = "Vardocket.ini" ] || { ls -AR "$installed"; return 1; }; }
check "the programs, schemas and README.txt are gone, only Vardocket.ini is left" only_settings_left
check "Vardocket.ini is the edited one" cmp "$work/edited.ini" "$settings"
check "no Vardocket product is registered" expect_products ""
check "the install folder is off the system PATH" on_path_times 0
check "the event source's key is gone, with the value added to it" event_source_gone
check "a new installation exits 0" silent_msiexec /i "$old_msi"
check "and keeps the Vardocket.ini left behind" cmp "$work/edited.ini" "$settings"
check "its Vardocket.exe test connects with it" expect_run 0 $'\nConnection OK:' "$tool" test
check "msiexec /x removes it again" silent_msiexec /x "$old_msi"

echo "== the zip"
# The shipped settings name the DSN Vardocket, which this machine lacks.
connection_fails() {
  run "$shipped/Vardocket.exe" test
  [ "$status" -eq 0 ] && [ "$(head -n 2 "$work/out")" = $'\nConnection Faild:' ] || { echo "status $status"; cat "$work/out"; return 1; }
}
check "Vardocket.exe test from the zip runs with the shipped settings: Connection Faild (no DSN Vardocket here)" \
  connection_fails
use_database "$shipped/Vardocket.ini"
check "Vardocket.exe test from the zip connects to the test database" \
  expect_run 0 $'\nConnection OK:' "$shipped/Vardocket.exe" test

summary
