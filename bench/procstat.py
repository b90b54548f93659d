# SPDX-License-Identifier: GPL-3.0-or-later
"""What /proc says about a running process, summed over all its threads."""

import glob
import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _status_fields(path):
    fields = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def thread_switches(pid):
    """Voluntary and involuntary context switches of each thread, by id.

    Each is a time a thread stopped running: a wake-up of the process, seen
    from the scheduler's side.
    """
    found = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            fields = _status_fields(status)
        except FileNotFoundError:  # a thread that just ended
            continue
        tid = int(status.split("/")[4])
        found[tid] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return found


def threads(pid):
    return len(glob.glob("/proc/%d/task/*" % pid))


def cpu_seconds(pid):
    """User and system time of the process (all threads), from /proc/PID/stat.

    Counted in clock ticks (usually 10 ms), so short runs read coarsely.
    """
    with open("/proc/%d/stat" % pid) as f:
        after_name = f.read().rpartition(")")[2].split()
    # Fields 14 and 15 of stat(5); after_name starts at field 3.
    return (int(after_name[11]) + int(after_name[12])) / CLOCK_TICKS


def cpu_seconds_exact(pid):
    """CPU time of every thread in nanoseconds from schedstat, or None."""
    total = 0
    paths = glob.glob("/proc/%d/task/*/schedstat" % pid)
    if not paths:
        return None
    for path in paths:
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, IndexError, ValueError):
            continue
    return total / 1e9


def resident_bytes(pid):
    fields = _status_fields("/proc/%d/status" % pid)
    return int(fields["VmRSS"].split()[0]) * 1024


def anonymous_resident_bytes(pid):
    """RssAnon: the resident memory that is the process's own, not pages of
    its program and libraries shared with others."""
    fields = _status_fields("/proc/%d/status" % pid)
    return int(fields["RssAnon"].split()[0]) * 1024


def peak_resident_bytes(pid):
    """VmHWM: the most the process has held resident so far."""
    fields = _status_fields("/proc/%d/status" % pid)
    return int(fields["VmHWM"].split()[0]) * 1024


class Sample:
    """Counters of a process at one moment."""

    def __init__(self, pid, monotonic):
        self.time = monotonic
        self.per_thread = thread_switches(pid)
        self.switches = sum(self.per_thread.values())
        self.cpu = cpu_seconds(pid)
        self.cpu_exact = cpu_seconds_exact(pid)


def rates(before, after):
    """Wake-ups a second and CPU in per cent of one core between two samples."""
    seconds = after.time - before.time
    result = {
        "seconds": seconds,
        "wakeups": (after.switches - before.switches) / seconds,
        "cpu": 100.0 * (after.cpu - before.cpu) / seconds,
        # Of the threads there at both ends, the busiest first.
        "thread_wakeups": sorted(
            ((after.per_thread[t] - n) / seconds for t, n in before.per_thread.items() if t in after.per_thread),
            reverse=True,
        ),
    }
    if before.cpu_exact is not None and after.cpu_exact is not None:
        result["cpu_exact"] = 100.0 * (after.cpu_exact - before.cpu_exact) / seconds
    return result
