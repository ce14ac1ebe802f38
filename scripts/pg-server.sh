#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks: its data and its
# Unix socket in a temporary directory, trust on the socket.
#   scripts/pg-server.sh start INFO       starts one; writes its connection string to INFO
#   scripts/pg-server.sh start INFO tcp   the same, and it listens on 127.0.0.1 too, on a
#                                         free port, with a password (in the string): for
#                                         stations under wine, which have no Unix sockets
#   scripts/pg-server.sh restart INFO     restarts the server INFO names (every connection drops)
#   scripts/pg-server.sh stop INFO        stops the server INFO names and removes its directory
# The server refuses to run as root: as root it runs as the user postgres.
set -euo pipefail
command=${1:-}
info=${2:-}
tcp=${3:-}
if [ -z "$info" ] || { [ "$command" != start ] && [ "$command" != stop ] && [ "$command" != restart ]; } ||
   { [ -n "$tcp" ] && [ "$tcp" != tcp ]; }; then
  echo "usage: $0 start|restart|stop INFO-FILE [tcp]" >&2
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

if [ "$command" = restart ]; then
  dir=$(sed -n 's/^# directory //p' "$info")
  [ -n "$dir" ] && [ -d "$dir/data" ] || { echo "$0: $info names no server" >&2; exit 1; }
  # With the options it was started with (pg_ctl keeps them).
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 30 restart >/dev/null
  exit
fi

if [ "$command" = stop ]; then
  [ -f "$info" ] || exit 0
  dir=$(sed -n 's/^# directory //p' "$info")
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
# Over TCP a password is asked for; the socket, for the tests' own tools,
# stays trusted.
password=
auth=(--auth=trust)
if [ -n "$tcp" ]; then
  password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
  echo "$password" >"$dir/password"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/password"
  auth=(--auth-local=trust --auth-host=scram-sha-256 "--pwfile=$dir/password")
fi
as_server "$bindir/initdb" -D "$dir/data" -U postgres "${auth[@]}" --no-sync -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/password"
# fsync stays on, so that benchmarks measure durable commits as SQLite's
# full syncs are.
start_server() {  # ADDRESSES PORT
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='$1' -p $2 -k $dir -c max_connections=50 -c shared_buffers=32MB" start >/dev/null
}
if [ -z "$tcp" ]; then
  port=5432
  start_server '' $port || { cat "$dir/server.log" >&2; exit 1; }
  connection="host=$dir port=$port"
else
  # A port taken by another program makes the start fail: try another.
  started=
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    if start_server 127.0.0.1 $port; then started=1; break; fi
  done
  [ -n "$started" ] || { cat "$dir/server.log" >&2; exit 1; }
  connection="host=127.0.0.1 port=$port password=$password"
fi
mkdir -p "$(dirname "$info")"
printf '%s\n# directory %s\n' "$connection user=postgres dbname=postgres connect_timeout=5" "$dir" >"$info"
