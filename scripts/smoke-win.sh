#!/usr/bin/env bash
# Smoke tests of the Windows build under wine, in a tmux window of 80 x 25:
#  - the console backend: win32_console_probe paints the characters that
#    need the wide calls, keeps the Insert toggle in the keyboard state and
#    shows the key event texts of the keys typed;
#  - keyprobe.exe shows the key event texts, control-key states and key
#    codes of the keys typed and ends on Ctrl+D;
#  - exptypes.exe on a copy of the sample installation shows its table, saves
#    an edit with F10 and shows it at the next start;
#  - exptypes.exe without libpq.dll beside it runs on SQLite (with a server
#    set it stops at the open: a test of tests/e2e, which has the server).
# Skips (exit 0, with a message) without wine or tmux.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-win}" && pwd)
exe=$build/src/exptypes/exptypes.exe
probe=$build/tests/platform/win32_console_probe.exe
keyprobe=$build/tools/keyprobe.exe
wine64=$(command -v /usr/lib/wine/wine64 wine64 2>/dev/null | head -1 || true)
if [ -z "$wine64" ] || ! command -v tmux >/dev/null; then
  echo "Windows smoke test skipped: wine64 or tmux is missing."
  exit 0
fi
for f in "$exe" "$probe" "$keyprobe"; do
  [ -f "$f" ] || { echo "no $f: build the Windows leg first" >&2; exit 1; }
done

work=$(mktemp -d)
socket=exptypes-smoke-$$
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "Windows smoke test FAILED: $*" >&2; exit 1; }

# Starts a Windows program in a fresh tmux window; its exit code lands in
# $work/status.
start() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -f "$work/status"
  {
    echo '#!/usr/bin/env bash'
    echo "cd '$work'"
    echo "export LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX='$build/wineprefix'"
    printf '%q ' "$@"
    echo
    echo "echo \$? > '$work/status'"
  } > "$work/run.sh"
  chmod +x "$work/run.sh"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "$work/run.sh; sleep 60"
}
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {  # text on the screen, within 30 s
  for _ in $(seq 1 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  screen > "$build/smoke-screen.txt"
  return 1
}
wait_end() {
  for _ in $(seq 1 300); do
    [ -s "$work/status" ] && { cat "$work/status"; return 0; }
    sleep 0.1
  done
  screen > "$build/smoke-screen.txt"
  echo timeout
}

# The console backend.
keys=(C-c BTab é M-e F1 a Escape)
start "$wine64" "$probe" "${#keys[@]}"
wait_for ready || fail "the console probe did not start (screen in $build/smoke-screen.txt)"
for k in "${keys[@]}"; do
  tmux -L "$socket" send-keys "$k"
  sleep 0.3
done
expected='03 /8; 00 0F /16; 82 /0; 00 12 /2; 00 3B /0; 61 /0; 1B /0;  done'
wait_for "$expected" || fail "keys gave '$(screen | sed -n 4p)', not '$expected'"
screen | sed -n 2p | grep -qxF '  Añ€►◄ Ok' || fail "row 2 shows '$(screen | sed -n 2p)'"
screen | sed -n 25p | grep -q 'Z$' || fail "the bottom right cell is not painted"
screen | sed -n 3p | grep -qxF 'insert kept, ready' || fail "row 3 shows '$(screen | sed -n 3p)'"
[ "$(wait_end)" = 0 ] || fail "the console probe did not end with exit code 0"

# The key probe.
start "$wine64" "$keyprobe"
wait_for "Ctrl+D ends" || fail "keyprobe.exe did not start (screen in $build/smoke-screen.txt)"
for k in a F1 C-h; do
  tmux -L "$socket" send-keys "$k"
  sleep 0.3
done
# Each line: the event's text, its control-key state and the key code read.
for line in '   1  61            0000   0061' '   2  00 3B         0000   3B00' '   3  08            0008   0008  LeftCtrl'; do
  wait_for "$line" || fail "keyprobe.exe does not show '$line' (screen in $build/smoke-screen.txt)"
done
tmux -L "$socket" send-keys C-d
[ "$(wait_end)" = 0 ] || fail "keyprobe.exe did not end with exit code 0 on Ctrl+D"

# The program: its first screen, one edit saved with F10, and the next start
# showing it.
cp -R "$repo/install" "$work/root"
root_win="Z:$(echo "$work/root/" | tr / '\\')"  # wine shows the Unix file system as Z:
start env "JOBROOT=$root_win" "JOBTMP=${root_win}SESSIO" "$wine64" "$exe"
wait_for "AL      Allotjament" || fail "exptypes.exe shows no table (screen in $build/smoke-screen.txt)"
screen | sed -n 1p | grep -qF 'MANTENIMENT DE TIPUS DE DESPESA             PANTALLA  1' ||
  fail "the heading is '$(screen | sed -n 1p)'"
for k in Down C-y; do
  tmux -L "$socket" send-keys "$k"
  sleep 0.3
done
tmux -L "$socket" send-keys -l "Hotel"
sleep 0.3
for k in Enter F10; do
  tmux -L "$socket" send-keys "$k"
  sleep 0.3
done
code=$(wait_end)
[ "$code" = 0 ] || fail "exptypes.exe ended with '$code' after F10, not exit code 0 (screen in $build/smoke-screen.txt)"
[ -f "$work/root/SESSIO/taula.tmp" ] && fail "the work file was left behind"
[ "$(wc -l < "$work/root/db.log")" = 1 ] || fail "db.log does not hold the one line of the row saved"
# The program again on that copy: it shows the change and ends on Esc.
shows_the_change() {  # PROGRAM WHAT
  start env "JOBROOT=$root_win" "JOBTMP=${root_win}SESSIO" "$wine64" "$1"
  wait_for "AL      Hotel" || fail "$2 does not show the change (screen in $build/smoke-screen.txt)"
  tmux -L "$socket" send-keys Escape
  code=$(wait_end)
  [ "$code" = 0 ] || fail "$2 ended with '$code' after Esc, not exit code 0"
}
shows_the_change "$exe" "the next start"
# A station without libpq.dll (the program alone in a folder) runs on SQLite.
mkdir "$work/bare"
cp "$exe" "$work/bare/"
shows_the_change "$work/bare/exptypes.exe" "exptypes.exe without libpq.dll"
echo "Windows smoke test passed: the console backend and keyprobe.exe under wine in tmux, exptypes.exe saving an edit and showing it at the next start, and without libpq.dll running on SQLite."
