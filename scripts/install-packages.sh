#!/usr/bin/env bash
# Installs the Debian packages that building and running Vardocket need;
# with --windows also those that build the Windows distribution (the MinGW-w64
# cross-compiler, wixl and msibuild for the MSI package, zip); with --test
# also those its tests need (database servers, a virtual display, the Windows
# distribution's packages and Wine to run it).
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  cmake ninja-build g++ pkg-config
  unixodbc unixodbc-dev odbcinst libsqliteodbc sqlite3
  # PostgreSQL's client library: the bulk import's COPY channel.
  libpq-dev
  # The SQLite library itself, through which the import writes an SQLite
  # file's batches.
  libsqlite3-dev
)
windows_packages=(g++-mingw-w64-x86-64 wixl msitools zip)
if [ "${1:-}" = "--windows" ]; then
  packages+=("${windows_packages[@]}")
fi
if [ "${1:-}" = "--test" ]; then
  packages+=(
    googletest libgtest-dev libgmock-dev
    odbc-mariadb odbc-postgresql mariadb-server postgresql
    # The replicated test databases: a three-node Galera cluster (rsync state
    # transfer) beside the PostgreSQL primary and its standby.
    galera-4 rsync
    xvfb zenity x11-utils xdotool
    dpkg-dev fakeroot man-db file locales time
    # The include-cycle check of the sources.
    python3-minimal
    # The fuzz targets: clang with libFuzzer and the sanitizer run times.
    clang libclang-rt-dev
    # The Windows build: cross-compiled with MinGW-w64, packaged, tested under Wine.
    "${windows_packages[@]}" unzip wine wine64 libwine
  )
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  # Package scripts must not start the system's own database services: the
  # tests run private servers on their own ports.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "${1:-}" = "--test" ]; then
  # The multibyte text tests also run in a double-byte code page, where the
  # second byte of a character can look like an ASCII one.
  if ! locale -a 2>/dev/null | grep -qix 'zh_CN.gbk'; then
    "${sudo_cmd[@]}" localedef -i zh_CN -f GBK zh_CN.GBK
  fi
fi
