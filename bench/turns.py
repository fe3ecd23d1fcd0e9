#!/usr/bin/env python3
"""Times commands that take turns, for the benchmarks.

Usage: turns.py RUNS WARMUP REF COMMAND...

Runs every command WARMUP times, then RUNS rounds in which each command
runs once, in an order reversed every round, so that a machine whose load
drifts weighs on all of them alike. Output and errors go to /dev/null; a
command that fails ends the timing. Prints one JSON list, an entry per
command: the median wall time and its quartiles, the median CPU time (user
and system) and the median difference from command REF (0-based) in the
same round, and every round's wall time, all in seconds.
"""
import json
import os
import shlex
import statistics
import sys
import time


def main():
    runs, warmup, ref = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    cmds = [shlex.split(c) for c in sys.argv[4:]]
    null = os.open(os.devnull, os.O_WRONLY)

    # posix_spawn (a vfork in glibc) rather than fork: copying this
    # interpreter's address space would add milliseconds to every run.
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]

    def run(argv):
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            sys.exit(f"failed: {shlex.join(argv)}")
        return wall, usage.ru_utime + usage.ru_stime

    for argv in cmds:
        for _ in range(warmup):
            run(argv)
    walls = [[] for _ in cmds]
    cpus = [[] for _ in cmds]
    for r in range(runs):
        order = range(len(cmds)) if r % 2 == 0 else reversed(range(len(cmds)))
        for i in order:
            wall, cpu = run(cmds[i])
            walls[i].append(wall)
            cpus[i].append(cpu)
    print(json.dumps([{
        "median": statistics.median(w),
        "quartiles": statistics.quantiles(w, n=4)[::2],
        "cpu": statistics.median(c),
        "paired": statistics.median(a - b for a, b in zip(w, walls[ref])),
        "walls": w,
    } for w, c in zip(walls, cpus)]))


if __name__ == "__main__":
    main()
