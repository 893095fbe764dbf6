#!/bin/bash
# Builds the Debian package, installs it on this machine and uses it the way an
# administrator would: `vardocket test` and a registration through
# /usr/bin/vardocket against the SQLite database that the package prepares,
# the manual pages, an upgrade over itself that must keep an edited settings
# file, the audit log in /var/log/vardocket and its rotation by
# /etc/logrotate.d/vardocket, then removal and purge, after which nothing of
# the package may remain.
#
# Usage: tests/package/run_package_test.sh [[--build-dir] DIR]
#   DIR  a configured build tree of this project; its binaries and manual
#        pages are brought up to date and packaged from there. Without it the
#        script configures and builds its own tree in a temporary folder.
#
# Needs root (dpkg, apt-get) and a machine where vardocket is not installed:
# it refuses to touch an installation that it did not make. Whatever happens,
# it purges what it installed and removes its temporary folder before it
# ends. The last line is PASS or FAIL; the exit status is 0 only on PASS.
set -u

SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
readonly SOURCE_DIR
readonly PREFIX=/opt/vardocket
readonly DATA_DIR=/var/lib/vardocket
readonly DATABASE=$DATA_DIR/documents.db
readonly SETTINGS=$PREFIX/bin/vardocket.ini
readonly LOG_DIR=/var/log/vardocket
readonly AUDIT_LOG=$LOG_DIR/vardocket.log
readonly LOGROTATE_FILE=/etc/logrotate.d/vardocket
readonly SYSTEM_PATHS=("$PREFIX" "$DATA_DIR" "$LOG_DIR" "$LOGROTATE_FILE"
                       /usr/bin/vardocket /usr/bin/vardocket-import /usr/bin/vardocket-encode
                       /usr/share/man/man1/vardocket.1.gz /usr/share/man/man1/vardocket-import.1.gz
                       /usr/share/man/man1/vardocket-encode.1.gz)
# The worked example of a registration, and the row it must leave.
readonly REGISTRATION=(1 323 12345 scan.pdf anna "invoice copy" 7)
readonly ROLLBACK=(1 323 12345 scan.pdf anna /rollback 7)
readonly EXPECTED_ROW="1|323|0000123450007|scan.pdf|anna|invoice copy|1"
readonly ROW_QUERY="SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK,
                           LAST_UPD_DATE IS NOT NULL FROM DOCUMENTS_MNG"

build_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="${2:-}"; shift 2 || { echo "FAIL: vardocket package: --build-dir needs a folder"; exit 2; } ;;
    -*) echo "usage: $0 [[--build-dir] DIR]" >&2; echo "FAIL: vardocket package: unknown option $1"; exit 2 ;;
    *) [ -z "$build_dir" ] || { echo "FAIL: vardocket package: more than one build folder"; exit 2; }
       build_dir="$1"; shift ;;
  esac
done

work=""
machine_touched=0

say() { printf '  %s\n' "$*"; }

fail() {
  echo "  failed: $*" >&2
  if [ -n "$work" ] && [ -s "$work/last.log" ]; then
    echo "  --- output of the last command ---" >&2
    tail -n 40 "$work/last.log" | sed 's/^/  | /' >&2
  fi
  echo "FAIL: vardocket package: $*"
  exit 1
}

# Runs a command with its output in last.log; true when it exited 0.
run() { "$@" >"$work/last.log" 2>&1; }

# Runs the installed tool as a calling application would: from another
# folder, without a display, without the console pause. Output goes to
# tool.out, the exit status to $tool_status.
run_tool() {
  (cd / && env -u DISPLAY -u WAYLAND_DISPLAY VARDOCKET_PAUSE_MS=0 "$@") >"$work/tool.out" 2>&1
  tool_status=$?
  cp "$work/tool.out" "$work/last.log"
}

package_state() { dpkg-query -W -f='${db:Status-Abbrev}' vardocket 2>/dev/null | tr -d ' '; }

apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 "$1" </dev/null
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ "$machine_touched" = 1 ]; then
    case "$(package_state)" in
      ""|un|pn) ;;
      *) DEBIAN_FRONTEND=noninteractive dpkg --purge vardocket </dev/null >/dev/null 2>&1 ||
           echo "  cleanup: dpkg --purge vardocket failed; remove the package by hand" >&2 ;;
    esac
    # None of these existed when the test began, so anything left is ours.
    local path
    for path in "${SYSTEM_PATHS[@]}"; do
      if [ -e "$path" ] || [ -L "$path" ]; then
        echo "  cleanup: removing leftover $path" >&2
        rm -rf "$path"
      fi
    done
  fi
  [ -n "$work" ] && rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "vardocket package test"

# --- Preconditions --------------------------------------------------------
[ "$(id -u)" = 0 ] || fail "must run as root (it installs and removes a package)"
case "$(package_state)" in
  ""|un|pn) ;;
  *) fail "vardocket is installed already ($(package_state)); this test leaves other installations alone (dpkg --purge vardocket clears it)" ;;
esac
for path in "${SYSTEM_PATHS[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path exists already; this test only runs on a machine without vardocket"
  fi
done
work="$(mktemp -d /tmp/vardocket-package-test.XXXXXX)" || fail "cannot create a temporary folder"
# apt reads the package files as its own unprivileged user.
chmod 755 "$work"
for tool in cmake cpack dpkg dpkg-deb apt-get sqlite3 groff gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
if ! command -v man >/dev/null || ! command -v mandb >/dev/null; then
  say "installing man-db"
  run env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 man-db </dev/null ||
    fail "cannot install man-db"
fi
# The audit log's rotation is tried with logrotate itself, its lines read with jq.
for tool in logrotate jq; do
  if ! command -v "$tool" >/dev/null; then
    say "installing $tool"
    run env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 "$tool" </dev/null ||
      fail "cannot install $tool"
  fi
done

# --- Build ----------------------------------------------------------------
if [ -n "$build_dir" ]; then
  build_dir="$(cd "$build_dir" 2>/dev/null && pwd)" || fail "no build folder $build_dir"
  [ -f "$build_dir/CMakeCache.txt" ] || fail "$build_dir is no configured build tree"
  say "building in $build_dir"
else
  build_dir="$work/build"
  say "configuring and building in $build_dir"
  run cmake -S "$SOURCE_DIR" -B "$build_dir" -G Ninja -DVARDOCKET_BUILD_TESTS=OFF ||
    fail "cmake configure failed"
fi
run cmake --build "$build_dir" --target vardocket vardocket-import vardocket-encode vardocket_man_pages ||
  fail "build failed"
[ -f "$build_dir/CPackConfig.cmake" ] || fail "$build_dir has no CPackConfig.cmake"

say "packaging release 1 and release 2"
run cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/release1" ||
  fail "cpack failed"
run cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/release2" -D CPACK_DEBIAN_PACKAGE_RELEASE=2 ||
  fail "cpack of release 2 failed"
shopt -s nullglob
found1=("$work"/release1/vardocket_*-1_*.deb)
found2=("$work"/release2/vardocket_*-2_*.deb)
shopt -u nullglob
[ ${#found1[@]} = 1 ] || fail "expected one vardocket_<version>-1_<arch>.deb, found: $(ls "$work/release1")"
[ ${#found2[@]} = 1 ] || fail "expected one vardocket_<version>-2_<arch>.deb, found: $(ls "$work/release2")"
release1=${found1[0]}
release2=${found2[0]}
chmod -R a+rX "$work/release1" "$work/release2"

# --- The package's metadata and contents ----------------------------------
say "checking $(basename "$release1")"
field() { dpkg-deb -f "$release1" "$1"; }
depends="$(field Depends)"
recommends="$(field Recommends)"
[[ ", $depends," == *", unixodbc"[\ ,]* ]] || fail "Depends lacks unixodbc: $depends"
[[ "$recommends" == *libsqliteodbc* && "$recommends" == *odbc-mariadb* && "$recommends" == *odbc-postgresql* ]] ||
  fail "Recommends lacks the ODBC drivers: $recommends"
dpkg-deb -I "$release1" conffiles >"$work/conffiles" 2>/dev/null || fail "the package has no conffiles"
grep -qx "$SETTINGS" "$work/conffiles" || fail "$SETTINGS is no conffile: $(cat "$work/conffiles")"
grep -qx "$LOGROTATE_FILE" "$work/conffiles" || fail "$LOGROTATE_FILE is no conffile: $(cat "$work/conffiles")"
dpkg-deb -c "$release1" >"$work/contents"
for expected in \
    "./opt/vardocket/bin/vardocket" "./opt/vardocket/bin/vardocket-encode" "./opt/vardocket/bin/vardocket.ini" \
    "./opt/vardocket/share/vardocket/schema/sqlite.sql" \
    "./opt/vardocket/share/man/man1/vardocket.1.gz" "./opt/vardocket/share/man/man1/vardocket-encode.1.gz" \
    "./usr/bin/vardocket -> /opt/vardocket/bin/vardocket" \
    "./usr/bin/vardocket-encode -> /opt/vardocket/bin/vardocket-encode" \
    "./opt/vardocket/bin/vardocket-import" "./opt/vardocket/share/man/man1/vardocket-import.1.gz" \
    "./usr/bin/vardocket-import -> /opt/vardocket/bin/vardocket-import" \
    "./var/lib/vardocket/" "./var/log/vardocket/" "./etc/logrotate.d/vardocket"; do
  grep -qF -- " $expected" "$work/contents" || fail "the package lacks $expected"
done

# --- cmake --install into a staging prefix --------------------------------
say "checking cmake --install --prefix"
run cmake --install "$build_dir" --prefix "$work/stage" || fail "cmake --install failed"
for expected in bin/vardocket bin/vardocket-import bin/vardocket-encode bin/vardocket.ini \
                share/vardocket/schema/sqlite.sql share/man/man1/vardocket.1.gz \
                share/man/man1/vardocket-import.1.gz share/man/man1/vardocket-encode.1.gz; do
  [ -f "$work/stage/$expected" ] || fail "cmake --install did not lay out $expected"
done
if [ -e "$work/stage/usr" ] || [ -e "$work/stage/var" ]; then
  fail "a plain cmake --install laid out system folders below the prefix"
fi
for page in "$work"/stage/share/man/man1/*.1.gz; do
  gzip -dc "$page" | groff -man -ww -z >"$work/last.log" 2>&1 || fail "groff fails on $(basename "$page")"
  [ ! -s "$work/last.log" ] || fail "groff warns about $(basename "$page")"
done

# --- Installation ---------------------------------------------------------
say "installing with apt-get"
machine_touched=1
run apt_install "$release1" || fail "apt-get install of $(basename "$release1") failed"
[ "$(package_state)" = ii ] || fail "the package is not installed after apt-get ($(package_state))"
[ "$(readlink -f /usr/bin/vardocket)" = "$PREFIX/bin/vardocket" ] ||
  fail "/usr/bin/vardocket does not lead to $PREFIX/bin/vardocket"
[ -L /usr/bin/vardocket ] || fail "/usr/bin/vardocket is no symbolic link"
[ -f "$SETTINGS" ] || fail "$SETTINGS is missing"
dpkg-query -W -f='${Conffiles}\n' vardocket | grep -q " $SETTINGS " ||
  fail "dpkg does not hold $SETTINGS as a conffile"

say "checking the manual pages"
for page in vardocket vardocket-encode; do
  location="$(man -w "$page" 2>"$work/last.log")" || fail "man -w $page finds nothing"
  [ "$(readlink -f "$location")" = "$PREFIX/share/man/man1/$page.1.gz" ] ||
    fail "man -w $page gives $location"
done
MANWIDTH=80 MANPAGER=cat man vardocket >"$work/last.log" 2>&1 || fail "man vardocket fails"
for section in ARGUMENTS "EXIT STATUS" "SETTINGS FILE" MESSAGES EXAMPLES VARDOCKET_PAUSE_MS; do
  grep -q "$section" "$work/last.log" || fail "man vardocket shows no $section"
done

say "checking the database that the package prepared"
[ -f "$DATABASE" ] || fail "postinst did not create $DATABASE"
rows="$(sqlite3 "$DATABASE" 'SELECT COUNT(*) FROM DOCUMENTS_MNG' 2>"$work/last.log")" ||
  fail "$DATABASE has no table DOCUMENTS_MNG"
[ "$rows" = 0 ] || fail "the new database holds $rows rows"

# --- Using the installed tool ---------------------------------------------
say "vardocket test"
run_tool /usr/bin/vardocket test
[ "$tool_status" = 0 ] || fail "vardocket test exited with $tool_status"
grep -q "Connection OK:" "$work/tool.out" || fail "vardocket test did not report Connection OK:"

say "vardocket without arguments"
run_tool /usr/bin/vardocket
[ "$tool_status" = 255 ] || fail "vardocket without arguments exited with $tool_status, not 255"
grep -q "^Wrong number of arguments" "$work/tool.out" || fail "vardocket without arguments showed no usage text"

say "registration: vardocket ${REGISTRATION[*]}"
run_tool /usr/bin/vardocket "${REGISTRATION[@]}"
[ "$tool_status" = 0 ] || fail "the registration exited with $tool_status"
[ ! -s "$work/tool.out" ] || fail "the registration showed a message although it succeeded"
row="$(sqlite3 "$DATABASE" "$ROW_QUERY" 2>"$work/last.log")" || fail "cannot read $DATABASE"
[ "$row" = "$EXPECTED_ROW" ] || fail "the registered row is '$row', expected '$EXPECTED_ROW'"

say "the same registration again"
run_tool /usr/bin/vardocket "${REGISTRATION[@]}"
[ "$tool_status" = 0 ] || fail "registering the same file again exited with $tool_status"
rows="$(sqlite3 "$DATABASE" 'SELECT COUNT(*) FROM DOCUMENTS_MNG')"
[ "$rows" = 1 ] || fail "registering the same file again left $rows rows"

# --- An administrator edits the settings file -----------------------------
say "editing the settings file: encoded connection string"
plain="$(sed -n 's/^ConnectionString=//p' "$SETTINGS")"
[ -n "$plain" ] || fail "the example settings have no active ConnectionString line"
encoded="$(printf '%s' "$plain" | (cd / && /usr/bin/vardocket-encode))" || fail "vardocket-encode failed"
[[ "$encoded" == QXENC* ]] || fail "vardocket-encode printed '$encoded'"
edit_mark="; edited by the package test"
# Through the environment: awk -v would read backslashes in the value as escapes.
ENCODED="$encoded" EDIT_MARK="$edit_mark" awk '
  /^ConnectionString=/ { print ENVIRON["EDIT_MARK"]; print "ConnectionString=" ENVIRON["ENCODED"]; next }
  { print }' "$SETTINGS" >"$work/edited.ini" || fail "cannot edit the settings"
if ! grep -qxF "ConnectionString=$encoded" "$work/edited.ini" || ! grep -qxF "$edit_mark" "$work/edited.ini"; then
  fail "the settings were not edited as planned"
fi
# The audit log as the example settings suggest it, with the password in
# the connection string that it must never show.
grep -qx ';LogFile=/var/log/vardocket/vardocket.log' "$work/edited.ini" ||
  fail "the example settings do not suggest LogFile=$AUDIT_LOG"
sed -i "s|^LogFile=\$|LogFile=$AUDIT_LOG|" "$work/edited.ini"
grep -qx "LogFile=$AUDIT_LOG" "$work/edited.ini" || fail "the settings have no empty LogFile= line to set"
cat "$work/edited.ini" >"$SETTINGS"
cp "$SETTINGS" "$work/expected.ini"
run_tool /usr/bin/vardocket test
grep -q "Connection OK:" "$work/tool.out" || fail "vardocket test failed with the encoded connection string"

# --- The audit log and its rotation ----------------------------------------
say "the audit log in $LOG_DIR"
[ -d "$LOG_DIR" ] || fail "the package made no $LOG_DIR"
# One line per call, each a JSON object: the test above, then a wrong count.
run_tool /usr/bin/vardocket
[ "$tool_status" = 255 ] || fail "vardocket without arguments exited with $tool_status"
[ "$(wc -l <"$AUDIT_LOG")" = 2 ] || fail "$AUDIT_LOG holds $(wc -l <"$AUDIT_LOG") lines after two calls"
outcomes="$(jq -r '.outcome' "$AUDIT_LOG" 2>"$work/last.log" | paste -sd,)" || fail "jq cannot read $AUDIT_LOG"
[ "$outcomes" = "connection ok,usage" ] || fail "the log's outcomes are '$outcomes'"
! grep -qF "$encoded" "$AUDIT_LOG" && ! grep -qF "Database=" "$AUDIT_LOG" ||
  fail "$AUDIT_LOG shows the connection string"
say "logrotate with /etc/logrotate.d/vardocket"
chmod 0664 "$AUDIT_LOG"
chgrp adm "$AUDIT_LOG"
run logrotate -d "$LOGROTATE_FILE" || fail "logrotate -d finds fault with $LOGROTATE_FILE"
run logrotate -f -s "$work/logrotate.state" "$LOGROTATE_FILE" || fail "logrotate -f failed"
[ "$(wc -l <"$AUDIT_LOG.1")" = 2 ] || fail "the rotation did not move the two lines to $AUDIT_LOG.1"
[ -f "$AUDIT_LOG" ] && [ ! -s "$AUDIT_LOG" ] || fail "the rotation made no new empty $AUDIT_LOG"
[ "$(stat -c '%a %G' "$AUDIT_LOG")" = "664 adm" ] ||
  fail "the new log has mode and group '$(stat -c '%a %G' "$AUDIT_LOG")', not those of the old one"
run_tool /usr/bin/vardocket test
[ "$(jq -r '.outcome' "$AUDIT_LOG")" = "connection ok" ] || fail "the next call did not write to the new log"

# --- Upgrade over itself ---------------------------------------------------
say "upgrading to $(basename "$release2")"
run apt_install "$release2" || fail "apt-get install of $(basename "$release2") failed"
if grep -q "Configuration file '$SETTINGS'" "$work/last.log"; then
  fail "the upgrade asked about $SETTINGS although the package did not change it"
fi
[ "$(dpkg-query -W -f='${Version}' vardocket)" = "$(dpkg-deb -f "$release2" Version)" ] ||
  fail "the upgrade did not install release 2"
cmp -s "$SETTINGS" "$work/expected.ini" || fail "the upgrade changed the edited $SETTINGS"

say "reinstalling the same release with dpkg -i"
run env DEBIAN_FRONTEND=noninteractive dpkg -i "$release2" </dev/null || fail "dpkg -i of the same release failed"
cmp -s "$SETTINGS" "$work/expected.ini" || fail "reinstalling changed the edited $SETTINGS"

row="$(sqlite3 "$DATABASE" "$ROW_QUERY")"
[ "$row" = "$EXPECTED_ROW" ] || fail "the upgrade lost the registered row (now '$row')"

# /rollback takes a position of its own, and eight arguments get the usage
# text; so it stands in for the description, which the deletion does not use,
# and the line number keeps its place.
say "eight arguments: vardocket ${REGISTRATION[*]} /rollback"
run_tool /usr/bin/vardocket "${REGISTRATION[@]}" /rollback
[ "$tool_status" = 255 ] || fail "eight arguments exited with $tool_status, not 255"
grep -q "^Wrong number of arguments" "$work/tool.out" || fail "eight arguments showed no usage text"

say "rollback through the edited settings: vardocket ${ROLLBACK[*]}"
run_tool /usr/bin/vardocket "${ROLLBACK[@]}"
[ "$tool_status" = 0 ] || fail "the rollback exited with $tool_status"
rows="$(sqlite3 "$DATABASE" 'SELECT COUNT(*) FROM DOCUMENTS_MNG')"
[ "$rows" = 0 ] || fail "the rollback left $rows rows"
run_tool /usr/bin/vardocket "${ROLLBACK[@]}"
[ "$tool_status" = 255 ] || fail "a rollback without a row exited with $tool_status, not 255"
grep -q "^Error in query, no records Affected from query:" "$work/tool.out" ||
  fail "a rollback without a row did not say so"

# --- Removal and purge -----------------------------------------------------
say "removing"
run env DEBIAN_FRONTEND=noninteractive apt-get remove -y -o DPkg::Lock::Timeout=300 vardocket </dev/null ||
  fail "apt-get remove failed"
[ "$(package_state)" = rc ] || fail "after removal the package state is $(package_state), not rc"
for gone in /usr/bin/vardocket /usr/bin/vardocket-encode "$PREFIX/bin/vardocket" "$PREFIX/bin/vardocket-encode" \
            /usr/share/man/man1/vardocket.1.gz "$PREFIX/share"; do
  if [ -e "$gone" ] || [ -L "$gone" ]; then fail "$gone is left after removal"; fi
done
! man -w vardocket >/dev/null 2>&1 || fail "man -w vardocket still finds a page after removal"
cmp -s "$SETTINGS" "$work/expected.ini" || fail "removal did not keep the edited $SETTINGS"
[ -f "$DATABASE" ] || fail "removal deleted the database; only a purge may"
[ -f "$AUDIT_LOG" ] || fail "removal deleted the audit log; only a purge may"

say "purging"
run env DEBIAN_FRONTEND=noninteractive dpkg --purge vardocket </dev/null || fail "dpkg --purge failed"
case "$(package_state)" in ""|un|pn) ;; *) fail "after purge the package state is $(package_state)" ;; esac
for path in "${SYSTEM_PATHS[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after purge"; fi
done

echo "PASS: vardocket package: built, installed, tested, registered, logged and rotated, documented, upgraded keeping the settings, removed and purged"
