#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Key to complete drawing on a pseudo-terminal, the game against a trivial floor program.

Both run side by side on pseudo-terminals of their own; the samples come in pairs, one of each,
in an order drawn at random for every pair. For the game the driver reads each drawing, picks
an arrow key that changes the field (so that the key always draws), and times from writing the
key to the arrival of the tenth line of the new drawing. A game that reaches its end line is
replaced by a fresh one, outside the timing. The floor (bench/floor_key.cpp) answers each byte
with the ten lines of one fixed drawing; it gets one byte per sample. Both programs are started
afresh every ROUND samples. Besides the wall-clock latency, the time each program spent on a
CPU per key (from /proc/PID/schedstat, read while it waits for the next key) is shown; on a
pseudo-terminal most of it is the kernel's work on the writes.

Usage: bench/key_latency.py GAME FLOOR [SAMPLES]
"""

import random
import statistics
import sys
import time

from ptyrun import PtyProgram, run_time_ns

ARROWS = {"left": b"\x1b[D", "up": b"\x1b[A", "right": b"\x1b[C", "down": b"\x1b[B"}
END_LINE = "=======End========="
ROUND = 200  # samples per pair of fresh programs


def slide(line):
    """One line moved toward its first cell: the game's move on a list of four values."""
    tiles = [v for v in line if v]
    out = []
    i = 0
    while i < len(tiles):
        if i + 1 < len(tiles) and tiles[i] == tiles[i + 1]:
            out.append(tiles[i] * 2)
            i += 2
        else:
            out.append(tiles[i])
            i += 1
    return out + [0] * (4 - len(out))


def moved(rows, direction):
    columns = [list(c) for c in zip(*rows)]
    if direction == "left":
        return [slide(r) for r in rows]
    if direction == "right":
        return [slide(r[::-1])[::-1] for r in rows]
    if direction == "up":
        return [list(r) for r in zip(*[slide(c) for c in columns])]
    return [list(r) for r in zip(*[slide(c[::-1])[::-1] for c in columns])]


def last_field(text):
    """The tile values of the last drawing in the output so far, by row."""
    rows = [line for line in text.split("\n") if line.startswith("\u2503")]
    field = []
    for line in rows[-4:]:
        cells = line.strip("\r").strip("\u2503").split("\u2503")
        field.append([int(c) if c.strip() else 0 for c in cells])
    return field


class CpuMeter:
    """CPU time of a program over the keys it was sent, read between keys while it waits."""

    def __init__(self):
        self.total_ns = 0
        self.keys = 0
        self.last = None

    def before_key(self, pid):
        now = run_time_ns(pid)
        if now is not None and self.last is not None:
            self.total_ns += now - self.last
            self.keys += 1
        self.last = now

    def restart(self):
        self.last = None

    def per_key_us(self):
        return self.total_ns / self.keys / 1000 if self.keys else float("nan")


class Game:
    def __init__(self, program):
        self.program = program
        self.cpu = CpuMeter()
        self.start()

    def start(self):
        self.pty = PtyProgram([self.program])
        self.pty.read_until(lambda out: out.count(b"\n") >= 11)
        self.field = last_field(self.pty.take_pending().decode())
        self.cpu.restart()

    def sample(self):
        direction = next(d for d in ARROWS if moved(self.field, d) != self.field)
        self.cpu.before_key(self.pty.process.pid)
        sent = time.perf_counter_ns()
        self.pty.send(ARROWS[direction])
        arrived = self.pty.read_until(lambda out: out.count(b"\n") >= 10)
        text = self.pty.take_pending().decode()
        self.field = last_field(text)
        if not any(moved(self.field, d) != self.field for d in ARROWS):
            # The end line comes right under the last drawing, perhaps in the same read.
            if END_LINE not in text:
                self.pty.read_until(lambda out: END_LINE.encode() in out)
            self.pty.finish(b"\n")
            self.start()
        return arrived - sent

    def close(self):
        self.pty.finish(b"q\n")


class Floor:
    def __init__(self, program):
        self.pty = PtyProgram([program])
        self.cpu = CpuMeter()

    def sample(self):
        self.cpu.before_key(self.pty.process.pid)
        sent = time.perf_counter_ns()
        self.pty.send(b"x")
        arrived = self.pty.read_until(lambda out: out.count(b"\n") >= 10)
        self.pty.take_pending()
        return arrived - sent

    def close(self):
        self.pty.finish(b"q")


def describe(name, samples, cpu):
    ordered = sorted(samples)
    p90 = ordered[int(len(ordered) * 0.9)]
    return (f"{name}: median {statistics.median(samples) / 1000:.1f} us, "
            f"p90 {p90 / 1000:.1f} us, min {ordered[0] / 1000:.1f} us ({len(samples)} keys); "
            f"{cpu.per_key_us():.1f} us on a CPU per key")


def main():
    game_program, floor_program = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    game_times, floor_times = [], []
    game_cpu, floor_cpu = CpuMeter(), CpuMeter()
    order = random.Random(11)  # which of the two goes first in each pair: no side always leads
    # Fresh programs every round: where the scheduler happens to place a process against the
    # driver shifts its times for as long as it runs, so no one placement decides the outcome.
    for round_start in range(0, count, ROUND):
        game, floor = Game(game_program), Floor(floor_program)
        for _ in range(20):  # warm-up, not counted
            game.sample()
            floor.sample()
        game.cpu, floor.cpu = game_cpu, floor_cpu
        game.cpu.restart()
        floor.cpu.restart()
        for _ in range(min(ROUND, count - round_start)):
            if order.random() < 0.5:
                game_times.append(game.sample())
                floor_times.append(floor.sample())
            else:
                floor_times.append(floor.sample())
                game_times.append(game.sample())
        game.close()
        floor.close()
    print(describe("game ", game_times, game_cpu))
    print(describe("floor", floor_times, floor_cpu))
    ratio = statistics.median(game_times) / statistics.median(floor_times)
    print(f"median ratio game/floor: {ratio:.2f} (target: at most 1.20)")


if __name__ == "__main__":
    main()
