#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger keys the radio's own keyer through a recording stand-in
# for Hamlib's rig daemon (VARNO_COM1=rigctld): F1 goes out word by word
# as "b WORD" after its speed, Esc in the middle of the CQ sends
# "\stop_morse" and no word of that CQ follows it, and the quit stops the
# radio's keyer once more. The frequency poller talks to the same daemon
# on a connection of its own.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat rig.log >&2 2>/dev/null || true; exit 1; }
daemon_pid=""
trap '[ -n "$daemon_pid" ] && kill $daemon_pid 2>/dev/null; cleanup' EXIT

# The stand-in: every line it is sent, in rig.log as it comes; a radio on
# 40 m in CW that takes every command.
python3 - <<'PY' &
import socket, threading
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(4)
open("port", "w").write(str(server.getsockname()[1]))
log = open("rig.log", "a", buffering=1)
lock = threading.Lock()
def serve(connection):
    pending = b""
    with connection:
        while True:
            try:
                data = connection.recv(256)
            except OSError:
                return
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, _, pending = pending.partition(b"\n")
                text = line.decode("ascii", "replace").rstrip("\r")
                # A word goes with the blank after it, so the radio keys
                # the word space; the log keeps the words alone.
                shown = text.rstrip(" ")
                if text not in ("f", "m"):
                    with lock:
                        log.write(shown + "\n")
                answer = {"f": "7010000\n", "m": "CW\n500\n"}.get(text, "RPRT 0\n")
                try:
                    connection.sendall(answer.encode())
                except OSError:
                    return
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
PY
daemon_pid=$!
for _ in $(seq 1 100); do [ -s port ] && break; sleep 0.05; done
[ -s port ] || { echo "FAIL: the stand-in did not start" >&2; exit 1; }
port="$(cat port)"

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n%s\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST LA9XX/B LA9XX/B" "5NN %3" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

start "VARNO_RIGCTLD=127.0.0.1:$port VARNO_COM1=rigctld VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno test"
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "TOT.SCORE"

seen() { grep -cxF -- "$1" rig.log 2>/dev/null || true; }
wait_line() {  # wait_line <line> <count>
  for _ in $(seq 1 300); do [ "$(seen "$1")" -ge "$2" ] && return 0; sleep 0.05; done
  fail "the daemon never got \"$1\" ($2)"
}

# The whole CQ, a word at a time after its speed.
keys F1
wait_line "b LA9XX/B" 2
words="$(grep -E '^(b |L KEYSPD)' rig.log | tr '\n' '|')"
[[ "$words" =~ ^L\ KEYSPD\ [0-9]+\|b\ CQ\|b\ TEST\|b\ LA9XX/B\|b\ LA9XX/B\|$ ]] || fail "the CQ went as: $words"

# Esc once its first word has gone: the radio is stopped, and no later
# word of that CQ is sent.
keys F1
wait_line "b CQ" 2
keys Escape
wait_line '\stop_morse' 1
sleep 3
after="$(sed -n '/^\\stop_morse$/,$p' rig.log | grep -c '^b ' || true)"
[ "$after" = 0 ] || fail "words after the stop: $(sed -n '/^\\stop_morse$/,$p' rig.log)"

keys M-x
wait_for "Are you sure"
keys y
wait_for "EXITED=0"
[ "$(seen '\stop_morse')" -ge 2 ] || fail "the quit did not stop the radio's keyer"
echo "rig keyer: ok"
