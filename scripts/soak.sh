#!/usr/bin/env bash
# Eight stations on one table for a while: each, again and again, starts the
# program in tmux on a session folder of its own, changes the description of
# its own row and saves with F10. At the end it reports the saves, the lock
# waits seen (the lock message on a station's screen), the largest size the
# write-ahead log reached and each station's largest memory, and checks that
# every station's last change is in the file and the file is sound.
#
#   scripts/soak.sh MINUTES            on the installation's SQLite file
#   scripts/soak.sh MINUTES SERVER     on a PostgreSQL server (a libpq
#                                      connection string; the table is put
#                                      there with recutil copy)
#
# Needs the build in build/ (scripts/test.sh or cmake --build build) and tmux.
# Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/soak.sh MINUTES [SERVER]}
server=${2:-}
stations=8
program=$PWD/build/src/exptypes/exptypes
recutil=$PWD/build/tools/recutil/recutil
[ -x "$program" ] && [ -x "$recutil" ] || { echo "build/ has no program: build it first" >&2; exit 2; }

work=$(mktemp -d /tmp/exptypes-soak.XXXXXX)
socket=soak-$$
cleanup() {
  local stations_left
  stations_left=$(jobs -p)
  [ -z "$stations_left" ] || kill $stations_left 2>/dev/null || true
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
root=$work/root/
cp -r install "$root"
rm -f "$root"DADES/*-lck
for n in $(seq 1 $stations); do cp -r "$root"SESSIO "$root"SESSIO$n; done
variables=""
if [ -n "$server" ]; then
  (cd "$root" && "$recutil" copy DADES/TDespesa.dat DADES/TDespesa.dat --to-server --replace --server "$server" >/dev/null)
  variables="JOBSERVIDOR='$server'"
fi
tmux -L "$socket" new-session -d -s keeper -x 80 -y 25 "sleep 100000"
# A station's pane stays after its program ends, so its exit status is read.
tmux -L "$socket" set-option -g remain-on-exit on

give_up() {
  echo "station $1: $2" >&2
  tmux -L "$socket" capture-pane -p -t "s$1" >&2 || true
  exit 1
}

# One station's loop: its counters go to $work/station-N.
station() {
  local n=$1 end=$2 saves=0 waits=0 memory=0 round=0
  local name=s$n
  while [ "$(date +%s)" -lt "$end" ]; do
    round=$((round + 1))
    tmux -L "$socket" new-session -d -s "$name" -x 80 -y 25 \
      "cd '$root' && exec env $variables JOBROOT='$root' JOBTMP='${root}SESSIO$n' '$program'"
    local ticks=0
    until tmux -L "$socket" capture-pane -p -t "$name" | grep -q PANTALLA; do
      ticks=$((ticks + 1))
      [ $ticks -lt 400 ] || give_up "$n" "no table after 20 s"
      sleep 0.05
    done
    local pid
    pid=$(tmux -L "$socket" display-message -p -t "$name" '#{pane_pid}')
    # From the first field to the description of row n.
    local keys=()
    for _ in $(seq 1 $((2 * n - 1))); do keys+=(Enter); done
    tmux -L "$socket" send-keys -t "$name" "${keys[@]}" C-y "Soak $n $round" Enter F10
    local waited=0 state=""
    ticks=0
    # "1 STATUS" once the program has ended; the lock rule's waits are of up
    # to ten seconds each.
    while ! [[ "$state" =~ ^1\ [0-9]+$ ]]; do
      ticks=$((ticks + 1))
      [ $ticks -lt 1800 ] || give_up "$n" "the save took over 90 s"
      state=$(tmux -L "$socket" display-message -p -t "$name" '#{pane_dead} #{pane_dead_status}' || true)
      local hwm
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ "${hwm:-0}" -gt "$memory" ] && memory=$hwm
      if [ $waited = 0 ] && tmux -L "$socket" capture-pane -p -t "$name" | grep -q "FITXER BLOQUEJAT"; then
        waited=1
        waits=$((waits + 1))
      fi
      sleep 0.05
    done
    tmux -L "$socket" kill-session -t "$name"
    [ "${state#1 }" = 0 ] || { echo "station $n: the program ended with ${state#1 }" >&2; exit 1; }
    saves=$((saves + 1))
  done
  echo "$saves $waits $memory $round" > "$work/station-$n"
}

end=$(( $(date +%s) + minutes * 60 ))
largest_log=0
for n in $(seq 1 $stations); do station "$n" "$end" & done
while [ -n "$(jobs -r)" ]; do
  if [ -z "$server" ] && [ -f "$root"DADES/TDespesa.dat-wal ]; then
    size=$(stat -c %s "$root"DADES/TDespesa.dat-wal)
    [ "$size" -gt "$largest_log" ] && largest_log=$size
  fi
  sleep 0.2
done
wait

total=0
printf '%-8s %6s %6s %12s\n' station saves waits "memory (kB)"
dump=$(cd "$root" && "$recutil" dump DADES/TDespesa.dat ${server:+--server "$server"})
failed=0
for n in $(seq 1 $stations); do
  read -r saves waits memory round < "$work/station-$n"
  printf '%-8s %6s %6s %12s\n' "$n" "$saves" "$waits" "$memory"
  total=$((total + saves))
  grep -q "\",\"Soak $n $round " <<< "$dump" || { echo "station $n: its last change is not in the file" >&2; failed=1; }
done
echo "saves: $total in $minutes minutes"
[ -z "$server" ] && echo "largest write-ahead log: $largest_log bytes"
(cd "$root" && "$recutil" check DADES/TDespesa.dat ${server:+--server "$server"}) || failed=1
exit $failed
