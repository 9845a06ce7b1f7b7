#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start to first drawing, and peak memory, of the game against a minimal C++ program.

Each run starts the program with pipes on standard input and output and times from the spawn to
the arrival of the eleventh line (the start line and the whole first drawing). While the
program then waits for its line, its peak resident memory so far is read (VmHWM in
/proc/PID/status); then standard input is closed and the program ends. Runs alternate between
the game and the floor (bench/floor_start.cpp).

The peak is read from /proc rather than from wait4() (ru_maxrss, /usr/bin/time's %M): a child
spawned from Python starts out sharing the interpreter's memory, whose size ru_maxrss keeps.

Usage: bench/start_and_memory.py GAME FLOOR [RUNS]
"""

import os
import select
import statistics
import sys
import time

from ptyrun import program_environment


def peak_memory(pid):
    """The most resident memory the process has had so far, in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM in /proc")


def run_once(program):
    stdin_read, stdin_write = os.pipe()
    stdout_read, stdout_write = os.pipe()
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, stdin_read, 0), (os.POSIX_SPAWN_DUP2, stdout_write, 1),
               (os.POSIX_SPAWN_DUP2, devnull, 2)]
    started = time.perf_counter_ns()
    pid = os.posix_spawn(program, [program], program_environment(), file_actions=actions)
    for fd in (stdin_read, stdout_write, devnull):
        os.close(fd)
    output = b""
    drawn = None
    while drawn is None:
        ready, _, _ = select.select([stdout_read], [], [], 10)
        chunk = os.read(stdout_read, 65536) if ready else b""
        if not chunk:
            raise RuntimeError(f"{program}: no first drawing; got {output!r}")
        output += chunk
        if output.count(b"\n") >= 11:
            drawn = time.perf_counter_ns()
    peak = peak_memory(pid)
    os.close(stdin_write)  # the end of input: the program leaves
    while os.read(stdout_read, 65536):
        pass
    os.close(stdout_read)
    _, status = os.waitpid(pid, 0)
    if status != 0:
        raise RuntimeError(f"{program}: wait status {status}")
    return drawn - started, peak


def main():
    game, floor = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    results = {game: ([], []), floor: ([], [])}
    for _ in range(10):  # warm-up: the page cache and the dynamic loader's caches
        run_once(game)
        run_once(floor)
    for _ in range(runs):
        for program in (game, floor):
            elapsed, peak = run_once(program)
            results[program][0].append(elapsed)
            results[program][1].append(peak)
    for name, program in (("game ", game), ("floor", floor)):
        times, peaks = results[program]
        print(f"{name}: start to first drawing median {statistics.median(times) / 1000:.0f} us, "
              f"peak memory median {statistics.median(peaks):.0f} KiB, "
              f"max {max(peaks)} KiB ({runs} runs)")
    time_ratio = statistics.median(results[game][0]) / statistics.median(results[floor][0])
    memory_ratio = statistics.median(results[game][1]) / statistics.median(results[floor][1])
    print(f"ratios game/floor: time {time_ratio:.2f}, peak memory {memory_ratio:.2f} "
          f"(target: at most 1.20 each)")


if __name__ == "__main__":
    main()
