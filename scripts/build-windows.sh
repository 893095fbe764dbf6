#!/usr/bin/env bash
# Builds the Windows distribution of Vardocket on Debian 12: installs what it
# needs, cross-compiles the release programs with MinGW-w64 and writes into
# OUTDIR
#   Vardocket-<version>-x64.msi   Windows Installer package (wixl, from
#                                 packaging/windows/Vardocket.wxs)
#   Vardocket-<version>-x64.zip   the same files in a folder Vardocket\
#
# Usage: scripts/build-windows.sh [--version X.Y.Z] [--build-dir DIR] OUTDIR
#   --version    the package version instead of the project's (the Wine tests
#                build a higher one to try an upgrade); the programs are the same
#   --build-dir  the cross-build folder (default: build-win, which the Wine
#                tests use as well)
# <version> is the project's version from CMakeLists.txt, as MAJOR.MINOR.PATCH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 [--version X.Y.Z] [--build-dir DIR] OUTDIR" >&2; exit 2; }

version=""
build_dir="$root/build-win"
out_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || usage; build_dir=$2; shift 2 ;;
    -*) usage ;;
    *) [ -z "$out_dir" ] || usage; out_dir=$1; shift ;;
  esac
done
[ -n "$out_dir" ] || usage

if [ -z "$version" ]; then
  version=$(sed -nE 's/^project\([[:alnum:]_]+ +VERSION +([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
fi
# Windows Installer compares the first three fields of ProductVersion, with
# at most 255.255.65535; upgrades depend on it, so nothing else is accepted.
if [[ "$version" =~ ^([0-9]+)\.([0-9]+)$ ]]; then version="$version.0"; fi
if ! [[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
   [ "${BASH_REMATCH[1]}" -gt 255 ] || [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
  echo "version '$version' is not MAJOR.MINOR.PATCH within 255.255.65535" >&2
  exit 2
fi

"$root/scripts/install-packages.sh" --windows

mkdir -p "$out_dir" "$build_dir"
out_dir=$(cd "$out_dir" && pwd)
build_dir=$(cd "$build_dir" && pwd)
work=$(mktemp -d /tmp/vardocket-windows.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== cross-build in $build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVARDOCKET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir"
# The install rules name what ships: every program lands in bin/, the schema
# scripts in share/vardocket/schema/.
cmake --install "$build_dir" --prefix "$work/stage" --strip >/dev/null

# The files to install, as they will lie in C:\Program Files\Vardocket.
payload="$work/Vardocket"
mkdir -p "$payload/schema"
# Text files get Windows line ends, which every Windows editor shows right.
to_crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
programs=()
for program in "$work/stage/bin/"*.exe; do
  cp "$program" "$payload/"
  programs+=("$(basename "$program")")
done
if [ ! -f "$payload/Vardocket.exe" ]; then
  echo "the build made no Vardocket.exe" >&2
  exit 1
fi
schemas=()
for script in "$work/stage/share/vardocket/schema/"*.sql; do
  to_crlf "$script" "$payload/schema/$(basename "$script")"
  schemas+=("$(basename "$script")")
done
# The profile functions read the settings file in the ANSI code page, and
# Notepad opens a text without a byte-order mark in it too; the code page
# differs between machines: only ASCII means the same on all of them.
for text in Vardocket.ini README.txt; do
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$root/packaging/windows/$text"; then
    echo "packaging/windows/$text must be plain ASCII" >&2
    exit 1
  fi
done
to_crlf "$root/packaging/windows/Vardocket.ini" "$payload/Vardocket.ini"
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" >"$work/README.txt"
to_crlf "$work/README.txt" "$payload/README.txt"

# One component per file, each file its own key path; Guid="*" derives a
# component's GUID from its path, so it stays the same from build to build.
identifier() { printf '%s_%s' "$1" "$(printf '%s' "$2" | tr -c 'A-Za-z0-9_.' '_')"; }
component() {  # ID NAME SOURCE
  printf '      <Component Id="%s" Guid="*" Win64="yes">\n' "$1"
  printf '        <File Id="%s" Name="%s" Source="%s" KeyPath="yes" />\n' "$1" "$2" "$3"
  printf '      </Component>\n'
}
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<!-- Written by scripts/build-windows.sh from the files of this build. -->'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
  echo ' <Fragment>'
  echo '  <DirectoryRef Id="INSTALLDIR">'
  for name in "${programs[@]}"; do component "$(identifier Program "$name")" "$name" "Vardocket/$name"; done
  echo '  </DirectoryRef>'
  echo '  <DirectoryRef Id="SCHEMADIR">'
  for name in "${schemas[@]}"; do component "$(identifier Schema "$name")" "$name" "Vardocket/schema/$name"; done
  echo '  </DirectoryRef>'
  echo '  <ComponentGroup Id="Programs">'
  for name in "${programs[@]}"; do echo "    <ComponentRef Id=\"$(identifier Program "$name")\" />"; done
  echo '  </ComponentGroup>'
  echo '  <ComponentGroup Id="Schemas">'
  for name in "${schemas[@]}"; do echo "    <ComponentRef Id=\"$(identifier Schema "$name")\" />"; done
  echo '  </ComponentGroup>'
  echo ' </Fragment>'
  echo '</Wix>'
} >"$work/Payload.wxs"

# What wixl cannot say, written into the finished package's tables.
finish_msi() {
  local msi=$1 tool_component
  tool_component=$(identifier Program Vardocket.exe)
  # Attributes of the settings file's component: 64-bit (256) + Permanent
  # (16: an uninstall leaves it) + NeverOverwrite (128: an existing file,
  # edited or left from an earlier installation, is never replaced).
  msibuild "$msi" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'SettingsFile'"
  # The older versions that an installation removes include its own version
  # (256 + 512: both bounds inclusive), as a rebuilt package has a new
  # ProductCode and would otherwise be installed beside the first one; wixl
  # drops IncludeMaximum. Attributes is part of the table's key, so the row
  # is written anew.
  local upgrade_code
  upgrade_code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' '$1 == "UpgradeCode" { print $2 }')
  msibuild "$msi" \
    -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'VARDOCKET_OLDER_FOUND'" \
    -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '0.0.0', '$version', 768, 'VARDOCKET_OLDER_FOUND')"
  # The install folder at the end of the system PATH ('=' set on install,
  # '-' take away on uninstall, '*' the system's variable; [~]; appends),
  # with the component of Vardocket.exe.
  msibuild "$msi" \
    -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)" \
    -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('SystemPath', '=-*PATH', '[~];[INSTALLDIR]', '$tool_component')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
  # The event source's key goes whole on uninstall: a Registry row named '-'
  # without a value deletes its key with everything in it when its component
  # is removed. The key is written as wixl wrote the source's values.
  local event_key
  event_key=$(msiinfo export "$msi" Registry | tr -d '\r' |
    awk -F '\t' '$6 == "EventSource" && $4 == "EventMessageFile" { print $3 }')
  [ -n "$event_key" ] || { echo "the package has no event source values" >&2; return 1; }
  msibuild "$msi" \
    -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('EventSourceKey', 2, '$event_key', '-', 'EventSource')"
}

name="Vardocket-$version-x64"
echo "== $out_dir/$name.msi"
# wixl looks for sources relative to the working folder only.
(cd "$work" && wixl --arch x64 -D "Version=$version" -D "PayloadDir=Vardocket" \
  -o "$name.msi" "$root/packaging/windows/Vardocket.wxs" Payload.wxs)
finish_msi "$work/$name.msi"
mv "$work/$name.msi" "$out_dir/$name.msi"

echo "== $out_dir/$name.zip"
rm -f "$out_dir/$name.zip"
(cd "$work" && zip -q -r -X "$out_dir/$name.zip" Vardocket)
