# SPDX-License-Identifier: GPL-3.0-or-later
"""The real varno on the pty harness, in a folder of its own, brought to the
main screen with the benchmark's parameter file."""

import os
import shutil
import subprocess
import tempfile
import time

import parameter_file
from pty_harness import PtyProgram

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BINARY = os.path.join(TOP, "build", "varno")
DEFAULT_SHIM = os.path.join(TOP, "build", "libtiocm_shim.so")


def environment(com1=None, extra=None):
    """The environment for varno: only the ports the benchmark gives it."""
    env = dict(os.environ)
    env["TERM"] = "xterm-256color"
    for n in range(1, 5):
        env["VARNO_COM%d" % n] = "none"
    for n in range(1, 4):
        env["VARNO_LPT%d" % n] = "none"
    if com1:
        env["VARNO_COM1"] = com1
    env.setdefault("VARNO_SIDETONE", "off")
    env.update(extra or {})
    return env


class KeyingLine:
    """A pseudo-terminal for a keyer to key, with the TIOCM shim's log of
    its modem lines. The bench holds the master side, so the line stays up;
    `env` preloads the shim into the program that keys it."""

    def __init__(self, shim, keep=None):
        if not os.path.exists(shim):
            raise SystemExit("no TIOCM shim at %s (cmake --build build --target tiocm_shim)" % shim)
        self.master, slave = os.openpty()
        self.device = os.ttyname(slave)
        os.close(slave)
        log = tempfile.NamedTemporaryFile(prefix="varno-lines-", suffix=".log", delete=False)
        log.close()
        self.log = log.name
        self.keep = keep
        self.env = {"LD_PRELOAD": shim, "TIOCM_SHIM_LOG": self.log}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.master)
        if self.keep:
            os.replace(self.log, self.keep)
        else:
            os.unlink(self.log)


class Session:
    """A folder with TEST.PAR (and TEST.LOG when `log` is given) and varno
    started in it on the harness; `folder` runs it again in a folder of an
    earlier session."""

    HELP = "H E L P"  # the first dialog of every start
    QUIT_QUESTION = "Are you sure ?"

    def __init__(self, binary, com1=None, env=None, messages=None, log=None, folder=None, start=True):
        self.folder = folder or tempfile.mkdtemp(prefix="varno-bench-")
        if folder is None:
            kwargs = {"messages": messages} if messages else {}
            parameter_file.write(self.folder, **kwargs)
        if log is not None:
            with open(self.log_path(), "wb") as f:
                f.write(log)
        # The program starts in the folder: a relative path is this script's.
        self.argv = [os.path.abspath(binary), "TEST"]
        self.env = environment(com1, env)
        self.program = None
        if start:
            self.start()

    def start(self):
        self.program = PtyProgram(self.argv, cwd=self.folder, env=self.env)
        return self.program

    def log_path(self):
        return os.path.join(self.folder, "TEST.LOG")

    def read_log(self):
        try:
            with open(self.log_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def to_main_screen(self, timeout=10.0):
        """Closes the help of the start, accepts the clock and waits until
        the entry line is the program's. Gives the time in ns the help
        appeared."""
        p = self.program
        helped = p.wait_for(self.HELP, timeout)
        # Esc alone: a key that followed it at once would make an Alt key.
        p.press("esc")
        p.wait_for(" TIME OK? ", timeout)
        p.press("enter")
        p.press("enter")
        deadline = time.monotonic() + timeout
        while " TIME OK? " in p.screen.text():
            if time.monotonic() > deadline or not p.alive():
                raise TimeoutError("the clock dialog stayed:\n" + p.screen.text())
            p.pump(0.2)
        p.wait_for("TOT.SCORE", timeout)
        return helped

    def quit(self, timeout=10.0):
        """Alt-X and Y; gives the times in ns of the Y and of the end."""
        p = self.program
        p.press("a-x")
        p.wait_for(self.QUIT_QUESTION, timeout)
        p.quiet(0.05)
        yes = p.type("Y")
        return yes, p.wait_exit(timeout)

    def close(self):
        if self.program is not None:
            self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class Floor:
    """The kernel floor as a session: `cat` on the same harness, a program
    that only waits for its terminal, at its "main screen" from the start."""

    def __init__(self):
        self.program = PtyProgram(["cat"])

    def to_main_screen(self):
        pass

    def close(self):
        self.program.stop()


def measured(session, measure):
    """Brings a session (varno's, the floor's or TLF's) to its main screen,
    gives what measure(program) finds there, and ends the session."""
    try:
        session.to_main_screen()
        return measure(session.program)
    finally:
        session.close()


def machine():
    """One line naming the machine: CPU model, cores, kernel."""
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, Linux %s" % (model, os.cpu_count() or 0, os.uname().release)


def commit():
    try:
        out = subprocess.run(
            ["git", "-C", TOP, "describe", "--always", "--dirty", "--abbrev=12"],
            capture_output=True,
            text=True,
            check=True,
        )
        return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"
