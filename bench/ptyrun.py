# SPDX-License-Identifier: MIT
"""Running a program on a pseudo-terminal for the benchmarks: start it, send bytes, wait for
lines. Shared by idle_cpu.py and key_latency.py."""

import os
import select
import subprocess
import time


def program_environment():
    """The benchmark's environment with the plain C locale, which the game writes as UTF-8."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env["LANG"] = "C"
    return env


class PtyProgram:
    """A program whose standard input, output and error are the slave side of a new pty."""

    def __init__(self, command):
        self.master, slave = os.openpty()
        self.process = subprocess.Popen(
            command, stdin=slave, stdout=slave, stderr=slave, env=program_environment(),
            start_new_session=True, close_fds=True)
        os.close(slave)
        self.pending = b""

    def send(self, data):
        os.write(self.master, data)

    def read_until(self, predicate, deadline_seconds=10.0):
        """Reads into self.pending until predicate(self.pending) holds; answers the moment
        (perf_counter_ns) the deciding bytes arrived."""
        deadline = time.monotonic() + deadline_seconds
        while not predicate(self.pending):
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"waited in vain; got {self.pending[-400:]!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:  # EIO: every slave side is closed
                    chunk = b""
                if not chunk:
                    raise EOFError(f"the program ended; got {self.pending[-400:]!r}")
                self.pending += chunk
        return time.perf_counter_ns()

    def take_pending(self):
        data, self.pending = self.pending, b""
        return data

    def finish(self, farewell):
        """Sends the bytes that end the program, then reaps it."""
        try:
            self.send(farewell)
        except OSError:
            pass
        try:
            while True:
                ready, _, _ = select.select([self.master], [], [], 5)
                if not ready or not os.read(self.master, 65536):
                    break
        except OSError:
            pass
        status = self.process.wait(timeout=10)
        os.close(self.master)
        return status


def cpu_ticks(pid):
    """utime + stime of the process, in clock ticks, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # After the command name, field 3 is the state; utime and stime are fields 14 and 15.
    return int(fields[11]) + int(fields[12])


def run_time_ns(pid):
    """Time on a CPU in nanoseconds from /proc/PID/schedstat, or None where it is not kept."""
    try:
        with open(f"/proc/{pid}/schedstat") as stat:
            return int(stat.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def context_switches(pid):
    """Voluntary context switches so far: each one is a wait the process went into."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return None
