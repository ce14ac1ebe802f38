#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks: its data and its
# Unix socket in a temporary directory, no TCP port, trust on the socket.
#   scripts/pg-server.sh start INFO   starts one; writes its connection string to INFO
#   scripts/pg-server.sh stop INFO    stops the server INFO names and removes its directory
# The server refuses to run as root: as root it runs as the user postgres.
set -euo pipefail
command=${1:-}
info=${2:-}
if [ -z "$info" ] || { [ "$command" != start ] && [ "$command" != stop ]; }; then
  echo "usage: $0 start|stop INFO-FILE" >&2
  exit 2
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] && command -v initdb >/dev/null; then bindir=$(dirname "$(command -v initdb)"); fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
  echo "$0: no PostgreSQL server found (Debian package postgresql; scripts/deps.sh test installs it)" >&2
  exit 1
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

if [ "$command" = stop ]; then
  [ -f "$info" ] || exit 0
  dir=$(sed -n 's/^host=\([^ ]*\).*/\1/p' "$info")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
  fi
  rm -f "$info"
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/exptypes-pg.XXXXXX")
chmod 755 "$dir"
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "$0: running as root needs the user postgres" >&2; exit 1; }
  chown postgres "$dir"
fi
as_server "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust --no-sync -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# Only the socket; fsync stays on, so that benchmarks measure durable
# commits as SQLite's full syncs are.
as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
  -o "-c listen_addresses='' -k $dir -c max_connections=50 -c shared_buffers=32MB" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
mkdir -p "$(dirname "$info")"
echo "host=$dir port=5432 user=postgres dbname=postgres connect_timeout=5" >"$info"
