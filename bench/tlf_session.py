# SPDX-License-Identifier: GPL-3.0-or-later
"""TLF, the Linux contest logger, on the same harness as varno, for the
benchmarks' comparison column: only where `tlf` is installed (Debian
package tlf).

TLF reads logcfg.dat from its working folder and a rules file from rules/
there. The folder gets the least that starts it on a general contest
without a cluster, a rig or a keyer: the call, CT-compatible keys (Tab to
the exchange, Enter logs the QSO, as varno's Space and Enter) and the log
file TLF.LOG, one line per QSO.
"""

import os
import re
import shutil
import subprocess
import tempfile

from pty_harness import PtyProgram

LOG_NAME = "TLF.LOG"

CONFIG = """\
CALL=LA9XX
RULES=bench
TIME_OFFSET=0
CWSPEED=32
CTCOMPATIBLE
"""

RULES = """\
CONTEST=contest
LOGFILE=%s
CONTEST_MODE
""" % LOG_NAME

MAIN_SCREEN = "Score:"  # the score line under the band table
QUIT_QUESTION = "leave tlf?"


def binary():
    """The tlf executable, or None."""
    return shutil.which("tlf")


def version(path=None):
    path = path or binary()
    try:
        out = subprocess.run([path, "-V"], capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return "TLF"
    m = re.search(r"(\d+(\.\d+)+)", out)
    return "TLF " + m.group(1) if m else "TLF"


def environment():
    env = dict(os.environ)
    env["TERM"] = "xterm-256color"
    return env


def qso_keys(call, exchange):
    """The keys of one QSO: the call, Tab to the exchange, Enter logs it."""
    return call + "\t" + exchange + "\r"


def log_lines(folder):
    try:
        with open(os.path.join(folder, LOG_NAME), encoding="latin-1") as f:
            return [line for line in f.read().split("\n") if line.strip()]
    except FileNotFoundError:
        return []


class Session:
    """A folder with TLF's configuration, and TLF started in it."""

    def __init__(self, path=None, log=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="tlf-bench-")
        os.makedirs(os.path.join(self.folder, "rules"), exist_ok=True)
        with open(os.path.join(self.folder, "logcfg.dat"), "w") as f:
            f.write(CONFIG)
        with open(os.path.join(self.folder, "rules", "bench"), "w") as f:
            f.write(RULES)
        if log is not None:
            with open(os.path.join(self.folder, LOG_NAME), "w", encoding="latin-1") as f:
                f.write(log)
        self.program = None
        self.path = path or binary()

    def start(self):
        # -n: no cluster, -r: no rig control.
        self.program = PtyProgram([self.path, "-n", "-r"], cwd=self.folder, env=environment())
        return self.program

    def to_main_screen(self, timeout=20.0):
        """Starts TLF and waits for its logging screen (a first start asks
        for a key after it made the log file); gives the time in ns it
        appeared."""
        p = self.program or self.start()
        seen = p.wait_until(
            lambda s: MAIN_SCREEN in s.text() or "Press any key" in s.text(), timeout, "TLF's logging screen"
        )
        if MAIN_SCREEN not in p.screen.text():
            p.type(" ")
            seen = p.wait_for(MAIN_SCREEN, timeout)
        return seen

    def quit(self, timeout=10.0):
        """Alt-X and "y"; gives the times in ns of the y and of the end."""
        p = self.program
        p.type("\x1bx")
        p.wait_for(QUIT_QUESTION, timeout)
        p.quiet(0.1)
        yes = p.type("y")
        return yes, p.wait_exit(timeout)

    def close(self):
        if self.program is not None:
            self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def template_line(path=None):
    """One log line as this TLF writes it, for a made-up log of any length:
    TLF logs one QSO with the call LA0AAA/A in a folder of its own."""
    session = Session(path)
    try:
        session.to_main_screen()
        session.program.quiet(0.3)
        session.program.type(qso_keys("LA0AAA/A", "OSL"))
        lines = []
        for _ in range(100):
            lines = log_lines(session.folder)
            if lines:
                break
            session.program.drain(0.05)
        if not lines:
            raise RuntimeError("TLF logged no QSO; the screen:\n" + session.program.screen.text())
        session.quit()
        return lines[0]
    finally:
        session.close()


def log_of(template, count, station):
    """`count` lines made from `template`: QSO k (from 1) with the call of
    station(k - 1), written into the same columns."""
    nr_at = template.index(" 0001 ") + 1
    call_at = template.index("LA0AAA/A")
    lines = []
    for k in range(count):
        call, abbreviation = station(k)
        line = template[:nr_at] + "%04d" % (k + 1) + template[nr_at + 4 :]
        line = line[:call_at] + call.ljust(8) + line[call_at + 8 :]
        lines.append(line)
    return "".join(line + "\n" for line in lines)
