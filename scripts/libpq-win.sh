#!/usr/bin/env bash
# Makes libpq for the Windows build from Debian's own PostgreSQL source
# package, cross-built with MinGW-w64, inside the given directory of the
# build tree:
#   scripts/libpq-win.sh DIR    leaves DIR/libpq.dll and DIR/include/libpq-fe.h
# Only libpq, and without OpenSSL, readline, zlib or ICU: a station that needs
# TLS to its server takes the libpq.dll of PostgreSQL's own installer instead.
# Nothing of it is committed.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
dest=$1
[ -f "$dest/libpq.dll" ] && [ -f "$dest/include/libpq-fe.h" ] && exit 0
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
host=x86_64-w64-mingw32
command -v $host-gcc-posix >/dev/null || { echo "$0: $host-gcc-posix (MinGW-w64) is not installed" >&2; exit 1; }
# The source package of the machine's own libpq, at its version when the
# archive still has it.
tree=$("$scripts/debian-source.sh" "$dest" libpq5 "$(dpkg-query -W -f='${Version}' libpq5 2>/dev/null || true)")
rm -rf "$dest/gen" && mkdir "$dest/gen" && cd "$dest/gen"
# The runtime of the compiler linked in, so that the DLL needs nothing but
# Windows' own libraries.
"$tree/configure" --host=$host CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip \
  LDFLAGS=-static-libgcc --without-openssl --without-readline --without-zlib --without-icu \
  --without-gssapi --without-ldap >configure.log 2>&1 ||
  { tail -n 30 configure.log >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 2 ] && jobs=2  # the machines are shared
# Of the support libraries, only the variants that libpq's link names (the
# server's are not needed).
{
  make -s -j "$jobs" -C src/include &&
    make -s -j "$jobs" -C src/port libpgport.a libpgport_shlib.a &&
    make -s -j "$jobs" -C src/common libpgcommon.a libpgcommon_shlib.a &&
    make -s -j "$jobs" -C src/interfaces/libpq SHLIB_PREREQS= libpq.dll
} >make.log 2>&1 || { tail -n 30 make.log >&2; exit 1; }
mkdir -p "$dest/include"
cp "$tree/src/interfaces/libpq/libpq-fe.h" "$tree/src/include/postgres_ext.h" src/include/pg_config_ext.h \
  "$dest/include/"
cp src/interfaces/libpq/libpq.dll "$dest/"
