#!/usr/bin/env python3
"""Runs whole processes in turn (a, b, c, a, b, c ...) so that load on a shared machine falls
on every command alike, and prints medians and ratios to the first command.

  interleave.py --spawn build/bench/tools/bench_spawn [--runs N] [--warmup N]
                [--env NAME=VALUE]... name=command ...

Each line gives the median wall time, the median CPU time (user + system) and the median
peak resident memory, as wait4 reports them to the small launcher bench_spawn."""
import argparse
import os
import shlex
import statistics
import subprocess
import sys


def run_once(spawn, argv, env):
    done = subprocess.run([spawn] + argv, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), done.stderr.strip()))
    wall, cpu, peak = done.stdout.split()
    return int(wall) / 1e9, int(cpu) / 1e9, int(peak)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spawn", required=True)
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("commands", nargs="+", help="name=command")
    args = parser.parse_args()

    env = dict(os.environ)
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value
    commands = []
    for item in args.commands:
        name, _, command = item.partition("=")
        commands.append((name, shlex.split(command)))

    for _ in range(args.warmup):
        for _, argv in commands:
            run_once(args.spawn, argv, env)
    results = {name: [] for name, _ in commands}
    for _ in range(args.runs):
        for name, argv in commands:
            results[name].append(run_once(args.spawn, argv, env))

    first = None
    for name, _ in commands:
        runs = results[name]
        wall = statistics.median(r[0] for r in runs) * 1000
        cpu = statistics.median(r[1] for r in runs) * 1000
        rss = statistics.median(r[2] for r in runs) / 1024
        if first is None:
            first = wall
            ratio = ""
        else:
            ratio = "  %.2fx %s" % (wall / first, commands[0][0])
        print("%-20s %8.1f ms wall %8.1f ms cpu %7.1f MiB peak%s" % (name, wall, cpu, rss, ratio), flush=True)


if __name__ == "__main__":
    main()
