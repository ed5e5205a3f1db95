#!/usr/bin/env python3
"""CPU of one wheel notch over rows already drawn, across the program's threads, on sway
against the same on Xvfb, in turn. Both programs run at once under the font set's fontconfig
file, each in its 751 x 411 window (on Xvfb at (50, 50), floating on a private sway:
bench/display/sway.py). After both drew the rows of the range once (--notches down and up),
each round turns each program's wheel in turn, --notches down and up, one notch every --pace
ms: on Xvfb with xdotool, on sway with the virtual pointer of the Wayland tests. The CPU of the
turned program's threads (/proc/<pid>/task/*/schedstat, in nanoseconds; utime + stime from
stat, in clock ticks, as a check) is read before its turn and once it is quiet again; what it
spends idle over the same time is taken off.

  bench/display/compare-wheel-notch-wayland.py [--build build] [--set 1k] [--notches 10]
                                                [--rounds 10] [--pace 25] [--refresh 60]
                                                [--program other-build/src/glyphwise]

--program runs another build's program on both (an earlier commit, say)."""
import argparse
import runpy
import types
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name, file):
    # The scripts beside this one, by file: their names are no module names.
    return types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, file), run_name=name))


notch = load("wheel_notch", "wheel-notch.py")
sway_module = load("sway", "sway.py")

WINDOW_POINT = (350, 250)   # over the samples, in the window


class X11Program:
    name = "xvfb"

    def __init__(self, build, program, fonts):
        self.xvfb, display = notch.start_xvfb()
        self.env = dict(os.environ, DISPLAY=display, FONTCONFIG_FILE=fonts)
        for name in ("GLYPHWISE_DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.program = subprocess.Popen([program], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while subprocess.run(["xdotool", "search", "--pid", str(self.program.pid), "--name", "^Glyphwise"],
                             env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.program.poll() is not None:
                sys.exit("no Glyphwise window on Xvfb")
            time.sleep(0.1)
        notch.wait_until_quiet(self.program.pid)
        subprocess.run(["xdotool", "mousemove", str(50 + WINDOW_POINT[0]), str(50 + WINDOW_POINT[1])], env=self.env,
                       check=True)

    def turn(self, down, notches, pace):
        notch.wheel(self.env, "5" if down else "4", notches, pace)

    def stop(self):
        self.program.terminate()
        self.program.wait()
        self.xvfb.terminate()
        self.xvfb.wait()


class WaylandProgram:
    name = "sway"

    def __init__(self, build, program, fonts, refresh):
        self.sway = sway_module.Sway(refresh)
        self.env = dict(self.sway.env, FONTCONFIG_FILE=fonts)
        self.pointer = subprocess.Popen([os.path.join(build, "tests/e2e/virtual_pointer")], env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.pointer.stdout.readline().strip() != "ready":
            self.stop()
            sys.exit("no virtual pointer on sway")
        self.program = subprocess.Popen([program], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while (rect := self.window_rect()) is None:
            if time.monotonic() > deadline or self.program.poll() is not None:
                self.stop()
                sys.exit("no Glyphwise window on sway")
            time.sleep(0.1)
        notch.wait_until_quiet(self.program.pid)
        self.sway.msg("seat seat0 cursor set %d %d" % (rect["x"] + WINDOW_POINT[0], rect["y"] + WINDOW_POINT[1]))

    def window_rect(self):
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], env=self.env, capture_output=True,
                                         text=True).stdout or "{}")
        todo = [tree]
        while todo:
            node = todo.pop()
            if node.get("pid") == self.program.pid and (node.get("name") or "").startswith("Glyphwise"):
                return node["rect"]
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def turn(self, down, notches, pace):
        for _ in range(notches):
            start = time.monotonic()
            self.pointer.stdin.write("wheel %d\n" % (1 if down else -1))
            self.pointer.stdin.flush()
            if self.pointer.stdout.readline().strip() != "done":
                sys.exit("the virtual pointer does not answer")
            time.sleep(max(0.0, pace / 1000 - (time.monotonic() - start)))

    def stop(self):
        for process in (getattr(self, "program", None), self.pointer):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()
        self.sway.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--set", default="1k")
    parser.add_argument("--notches", type=int, default=10, help="notches each way per round")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--pace", type=int, default=25, help="milliseconds between notches")
    parser.add_argument("--refresh", type=int, default=60, help="sway's output refresh, Hz")
    parser.add_argument("--program", help="the program to run (default: the build's)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    fonts = subprocess.run([os.path.join(HERE, "..", "font-set.sh"), args.set], capture_output=True, text=True,
                           check=True).stdout.strip()
    programs = []
    try:
        program = os.path.abspath(args.program or os.path.join(build, "src/glyphwise"))
        programs = [X11Program(build, program, fonts), WaylandProgram(build, program, fonts, args.refresh)]
        for p in programs:   # the rows of the range drawn once, their faces opened and their runs shaped
            p.turn(True, args.notches, args.pace)
            p.turn(False, args.notches, args.pace)
            notch.wait_until_quiet(p.program.pid)
        spent = {p.name: {} for p in programs}
        wheel_time = {p.name: 0.0 for p in programs}
        loads = []
        for _ in range(args.rounds):
            loads.append(os.getloadavg()[0])
            for p in programs:
                before, start = notch.thread_cpu(p.program.pid), time.monotonic()
                p.turn(True, args.notches, args.pace)
                p.turn(False, args.notches, args.pace)
                notch.wait_until_quiet(p.program.pid)
                wheel_time[p.name] += time.monotonic() - start
                for thread, (ticks, run) in notch.difference(before, notch.thread_cpu(p.program.pid)).items():
                    t0, r0 = spent[p.name].get(thread, (0.0, 0.0))
                    spent[p.name][thread] = (t0 + ticks, r0 + run)
        idle = {}
        for p in programs:   # the same time with no wheel: what each spends anyway
            before, start = notch.thread_cpu(p.program.pid), time.monotonic()
            time.sleep(wheel_time[p.name] / args.rounds)
            idle[p.name] = (notch.difference(before, notch.thread_cpu(p.program.pid)),
                            args.rounds * (time.monotonic() - start))
    finally:
        for p in programs:
            p.stop()

    notches = 2 * args.notches * args.rounds
    print("%d notches each (%d down and up, %d rounds in turn), one every %d ms, %s set, sway's output at %d Hz, "
          "load average %.1f to %.1f" % (notches, args.notches, args.rounds, args.pace, args.set, args.refresh,
                                         min(loads), max(loads)))
    per_notch = {}
    for p in programs:
        idle_spent, idle_time = idle[p.name]
        share = wheel_time[p.name] / idle_time
        ticks = (notch.total(spent[p.name], 0) - notch.total(idle_spent, 0) * share) / notches
        run = (notch.total(spent[p.name], 1) - notch.total(idle_spent, 1) * share) / notches
        per_notch[p.name] = (ticks, run)
        print("%s: %.0f us per notch, schedstat (utime+stime, in clock ticks: %.0f us)" % (p.name, run * 1e6, ticks * 1e6))
        for thread, (_, thread_run) in sorted(spent[p.name].items(), key=lambda item: -item[1][1]):
            if thread_run > 0:
                print("  %-24s %6.0f us per notch" % (thread, thread_run / notches * 1e6))
    print("sway / xvfb: %.2fx (utime+stime %.2fx)" % (per_notch["sway"][1] / per_notch["xvfb"][1],
                                                      per_notch["sway"][0] / per_notch["xvfb"][0]))


if __name__ == "__main__":
    main()
