#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""While the game waits for a key it uses no CPU time at all.

Starts the program on a pseudo-terminal, waits for its first drawing, then reads its CPU time
(utime + stime from /proc/PID/stat, and the nanosecond run time from /proc/PID/schedstat) and
its count of voluntary context switches before and after an idle spell. A program that polls or
wakes on a timer shows ticks, run time and wake-ups; one blocked in read() shows none.

Usage: bench/idle_cpu.py PROGRAM [SECONDS]
"""

import os
import sys
import time

from ptyrun import PtyProgram, context_switches, cpu_ticks, run_time_ns


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    game = PtyProgram([program])
    game.read_until(lambda out: out.count(b"\n") >= 11)
    pid = game.process.pid
    ticks, run_ns, switches = cpu_ticks(pid), run_time_ns(pid), context_switches(pid)
    time.sleep(seconds)  # the measurement itself: nothing to wait on
    ticks_after, run_ns_after = cpu_ticks(pid), run_time_ns(pid)
    switches_after = context_switches(pid)
    status = game.finish(b"q\n")
    hz = os.sysconf("SC_CLK_TCK")
    print(f"idle for {seconds:g} s: {ticks_after - ticks} clock ticks (1/{hz} s) of CPU time, "
          f"{switches_after - switches} wake-ups", end="")
    if run_ns is not None:
        print(f", {run_ns_after - run_ns} ns on a CPU", end="")
    print(f"; exit status {status}")


if __name__ == "__main__":
    main()
