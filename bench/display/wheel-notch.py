#!/usr/bin/env python3
"""CPU of one wheel notch over rows already drawn, the program on a private Xvfb, against the
headless full redraw (window_bench's BM_FullRedraw/0) under the same font set.

The program starts under the font set's fontconfig file and draws; the wheel then turns over
the list with xdotool, one notch every --pace milliseconds (xdotool click --delay), down
--notches and up again to warm the rows, then --rounds times down and up over those rows while
the CPU time of the program's threads is read from /proc/<pid>/task/*/stat (utime + stime)
before and after. The same wait with no wheel gives the program's idle CPU (the caret, timers),
which is taken off. /proc/<pid>/task/*/schedstat gives the same in nanoseconds, as a check on
the clock ticks.

With --fresh the notches go once down from the top of the list over rows never drawn before
(no warming, one round): what a notch costs where the rows' faces open and their names are
shaped for the first time, as on bench/display/nolatin-wheel.sh's sets.

Each --set is taken in turn (default 1k), and a line per set ends the run.

  bench/display/wheel-notch.py [--build build] [--set 1k [--set 10k ...]] [--notches 10]
                               [--rounds 10] [--pace 25] [--no-redraw] [--fresh]"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")
LIST_POINT = ("400", "300")   # over the samples of the 751 x 411 window the program opens at (50, 50)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("wheel-notch: Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def thread_cpu(pid):
    """{tid: (comm, utime + stime in seconds, schedstat run time in seconds)}"""
    threads = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open("%s/%s/stat" % (task, tid)) as f:
                stat = f.read()
            with open("%s/%s/schedstat" % (task, tid)) as f:
                run_ns = int(f.read().split()[0])
        except OSError:
            continue   # the thread ended meanwhile
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        threads[tid] = (comm, (int(fields[11]) + int(fields[12])) / TICK, run_ns / 1e9)
    return threads


def difference(before, after):
    """Per thread: (ticks' seconds, schedstat seconds) spent between the two readings."""
    spent = {}
    for tid, (comm, ticks, run) in after.items():
        _, ticks0, run0 = before.get(tid, (comm, 0.0, 0.0))
        spent["%s (%s)" % (comm, tid)] = (ticks - ticks0, run - run0)
    return spent


def total(spent, index):
    return sum(v[index] for v in spent.values())


def wait_until_quiet(pid, quiet=0.5, timeout=60):
    """Until the program's threads use no CPU for `quiet` seconds (schedstat)."""
    deadline = time.monotonic() + timeout
    last = total(difference({}, thread_cpu(pid)), 1)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = total(difference({}, thread_cpu(pid)), 1)
        if now - last < 0.002:
            return
        last = now
    sys.exit("wheel-notch: the program never went quiet")


def wheel(env, button, notches, pace):
    subprocess.run(["xdotool", "click", "--repeat", str(notches), "--delay", str(pace), button], env=env, check=True)


def headless_full_redraw(build, env):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([os.path.join(build, "bench/window/window_bench"), "--benchmark_filter=^BM_FullRedraw/0/",
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out.name) as written:
            run = json.load(written)["benchmarks"][0]
    return run["real_time"] * {"us": 1e-6, "ms": 1e-3, "ns": 1e-9}[run["time_unit"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--set", action="append", dest="sets", help="a font set (repeat for more); 1k when none")
    parser.add_argument("--notches", type=int, default=10, help="notches each way per round")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--pace", type=int, default=25, help="milliseconds between notches")
    parser.add_argument("--no-redraw", action="store_true", help="skip the headless full redraw")
    parser.add_argument("--fresh", action="store_true", help="once down over rows not drawn before")
    args = parser.parse_args()
    summary = [measure(args, name) for name in (args.sets or ["1k"])]
    if len(summary) > 1:
        print()
        for line in summary:
            print(line)


def measure(args, name):
    """One set's run; returns its summary line."""
    args.set = name
    fonts = subprocess.run([os.path.join(HERE, "..", "font-set.sh"), args.set], capture_output=True, text=True,
                           check=True).stdout.strip()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, FONTCONFIG_FILE=fonts)
    env.pop("GLYPHWISE_DISPLAY", None)
    program = subprocess.Popen([os.path.join(args.build, "src/glyphwise")], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while subprocess.run(["xdotool", "search", "--pid", str(program.pid), "--name", "^Glyphwise"], env=env,
                             capture_output=True).returncode != 0:
            if program.poll() is not None:
                sys.exit("wheel-notch: the program ended (%d) before its window showed, %s set" %
                         (program.returncode, args.set))
            if time.monotonic() > deadline:
                sys.exit("wheel-notch: no Glyphwise window, %s set" % args.set)
            time.sleep(0.1)
        wait_until_quiet(program.pid)
        subprocess.run(["xdotool", "mousemove"] + list(LIST_POINT), env=env, check=True)
        if args.fresh:
            wait_until_quiet(program.pid)
            before, start = thread_cpu(program.pid), time.monotonic()
            wheel(env, "5", args.notches, args.pace)
        else:
            # Warm: the rows of the range drawn once, their faces opened and their runs shaped.
            wheel(env, "5", args.notches, args.pace)
            wheel(env, "4", args.notches, args.pace)
            wait_until_quiet(program.pid)

            before, start = thread_cpu(program.pid), time.monotonic()
            for _ in range(args.rounds):
                wheel(env, "5", args.notches, args.pace)
                wheel(env, "4", args.notches, args.pace)
        wait_until_quiet(program.pid)
        wheeling, wheel_time = difference(before, thread_cpu(program.pid)), time.monotonic() - start

        # The same time with no wheel: what the program spends anyway.
        before, start = thread_cpu(program.pid), time.monotonic()
        time.sleep(wheel_time)
        idle, idle_time = difference(before, thread_cpu(program.pid)), time.monotonic() - start
    finally:
        program.terminate()
        program.wait()
        xvfb.terminate()
        xvfb.wait()

    notches = args.notches if args.fresh else 2 * args.notches * args.rounds
    idle_share = idle_time and wheel_time / idle_time

    def per_notch(index):
        return (total(wheeling, index) - total(idle, index) * idle_share) / notches

    if args.fresh:
        print("%d notches down over rows not drawn before, one every %d ms, %s set, %.1f s" %
              (notches, args.pace, args.set, wheel_time))
    else:
        print("%d notches (%d down and up, %d rounds), one every %d ms, %s set, %.1f s" %
              (notches, args.notches, args.rounds, args.pace, args.set, wheel_time))
    print("CPU of the program's threads, utime+stime: %.0f us per notch (%.1f ms in all, %.1f ms idle over the "
          "same time taken off)" % (per_notch(0) * 1e6, total(wheeling, 0) * 1e3, total(idle, 0) * idle_share * 1e3))
    print("the same from schedstat: %.0f us per notch" % (per_notch(1) * 1e6))
    threads = []
    for comm, (ticks, run) in sorted(wheeling.items(), key=lambda item: -item[1][1]):
        if run > 0:
            print("  %-24s %6.0f us per notch" % (comm, run / notches * 1e6))
            threads.append("%.0f" % (run / notches * 1e6))
    line = "%s: %.0f us per notch (schedstat %.0f; threads %s)" % (args.set, per_notch(0) * 1e6, per_notch(1) * 1e6,
                                                                  ", ".join(threads))
    if not args.no_redraw:
        redraw = headless_full_redraw(args.build, dict(os.environ, FONTCONFIG_FILE=fonts))
        print("headless full redraw (BM_FullRedraw/0), same font set: %.0f us; a notch is %.2fx of it "
              "(schedstat %.2fx)" % (redraw * 1e6, per_notch(0) / redraw, per_notch(1) / redraw))
        line += ", headless full redraw %.0f us: %.2fx (schedstat %.2fx)" % (redraw * 1e6, per_notch(0) / redraw,
                                                                           per_notch(1) / redraw)
    return line


if __name__ == "__main__":
    main()
