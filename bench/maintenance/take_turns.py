#!/usr/bin/env python3
"""Runs commands in turns and compares their wall times: one warm-up round, then RUNS rounds in
which every command runs once, in the order given, each after PREPARE (not timed). Prints, per
command, the median wall time with the fastest and slowest run, the median processor time (user
and system, of the command and its children), and the first command's median against every
other's. Times come from the monotonic clock around each run, to the microsecond: the runs here
are tenths of a second, below what GNU time's hundredths can tell apart.

usage: take_turns.py RUNS PREPARE LABEL=COMMAND [LABEL=COMMAND ...]
(each COMMAND and PREPARE run by bash -c, standard output to /dev/null)
"""

import resource
import statistics
import subprocess
import sys
import time


def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["bash", "-c", command], stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    runs, prepare = int(sys.argv[1]), sys.argv[2]
    commands = [argument.split("=", 1) for argument in sys.argv[3:]]
    walls = {label: [] for label, _ in commands}
    cpus = {label: [] for label, _ in commands}
    for round_number in range(runs + 1):
        for label, command in commands:
            subprocess.run(["bash", "-c", prepare], check=True)
            wall, cpu = run(command)
            if round_number > 0:
                walls[label].append(wall)
                cpus[label].append(cpu)
    median = {label: statistics.median(walls[label]) for label, _ in commands}
    for label, _ in commands:
        print("  %-9s median %7.1f ms (%.1f-%.1f), processor %7.1f ms; runs: %s" % (
            label, 1000 * median[label], 1000 * min(walls[label]), 1000 * max(walls[label]),
            1000 * statistics.median(cpus[label]),
            " ".join("%.0f" % (1000 * w) for w in walls[label])))
    first = commands[0][0]
    for label, _ in commands[1:]:
        print("  ratio of medians %s/%s: %.2f" % (first, label, median[first] / median[label]))


if __name__ == "__main__":
    main()
