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


class Session:
    """A folder with TEST.PAR and varno started in it on the harness."""

    def __init__(self, binary, com1=None, env=None, messages=None):
        self.folder = tempfile.mkdtemp(prefix="varno-bench-")
        kwargs = {"messages": messages} if messages else {}
        parameter_file.write(self.folder, **kwargs)
        self.program = PtyProgram([binary, "TEST"], cwd=self.folder, env=environment(com1, env))

    def to_main_screen(self, timeout=10.0):
        """Closes the help, accepts the clock and waits until the entry line is the program's."""
        p = self.program
        # Every start opens the help first.
        p.wait_for(" H E L P ", timeout)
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

    def close(self):
        self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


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
