#!/usr/bin/env bash
# Quick start on the embedded default: builds Vardocket, sets it up in out/
# with a settings file that points the SQLite ODBC driver at a database file
# beside the binary (created here with its table before the first call; the
# connection string says NoCreat=1, so the driver never makes an empty one),
# registers one attachment, shows the stored row and tests the connection.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/install-packages.sh"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDOCKET_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target vardocket vardocket-encode

out="$root/out"
mkdir -p "$out"
cp build-release/src/driver/vardocket build-release/src/encoder/vardocket-encode "$out/"
database="$out/documents.db"
if [ ! -f "$out/vardocket.ini" ]; then
  cat > "$out/vardocket.ini" <<INI
[General]
; ODBC connection string of the business database.
ConnectionString=Driver=SQLite3;Database=$database;NoCreat=1
; 1: messages in a desktop dialog; anything else: on the console.
MsgBoxOnError=0
; Nonzero: also show the command line, the connection string and each statement.
DetailedLog=1
INI
fi
# The database and its table are made before the first call (the driver may
# not create the file); the script only adds what is missing, so an existing
# database keeps its rows.
sqlite3 "$database" < schema/sqlite.sql

# Scripted runs need not wait five seconds after each message.
export VARDOCKET_PAUSE_MS=0
echo "== register scan.pdf against document 12345 (line 7) of type 323, firm 1"
status=0
"$out/vardocket" 1 323 12345 scan.pdf anna "invoice copy" 7 || status=$?
echo
echo "exit status: $status"
echo "== the stored row"
sqlite3 -header -column "$database" "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'scan.pdf'"
echo "== connection test"
"$out/vardocket" test
