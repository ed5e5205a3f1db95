#!/usr/bin/env python3
"""Start to the first frame showing samples on sway against the same on Xvfb, in turn (one of
each per round), medians and the ratio printed with the machine's load. Xvfb's frame is seen by
first_frame (the screen read every 2 ms, a fresh Xvfb per run); sway's by wl_first_frame (the
output copied at each of the compositor's frames) on one private sway (bench/display/sway.py)
whose output refreshes at --refresh Hz. The program's window is 751 x 411 on both: at (50, 50)
on Xvfb, floating at the middle of sway's 1280 x 1024 output. The frames taken are saved in
build/first-frames/.

  bench/display/compare-first-frame-wayland.py [--build build] [--rounds 9] [--set 1k] [--refresh 60]"""
import argparse
import runpy
import types
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sway_module = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "sway.py"), run_name="sway"))

# The sample column right of the names, 190 x 100 into the window, 520 x 280 of it.
XVFB_AREA = "240,150,520,280"
SWAY_AREA = "454,406,520,280"


def first_frame(tool, area, program, env, save):
    out = subprocess.run([tool, "--area", area, "--save", save, "--", program], env=env, capture_output=True,
                         text=True, timeout=180)
    m = re.search(r"first frame: ([\d.]+) ms; resident ([\d.]+) MiB, peak ([\d.]+) MiB", out.stdout)
    if out.returncode != 0 or m is None:
        sys.exit("%s: %s" % (os.path.basename(tool), (out.stderr or out.stdout).strip()))
    return float(m.group(1)), float(m.group(3))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--set", action="append", dest="sets")
    parser.add_argument("--refresh", type=int, default=60)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "src/glyphwise")
    frames = os.path.join(build, "first-frames")
    os.makedirs(frames, exist_ok=True)
    sway = sway_module.Sway(args.refresh)
    try:
        for font_set in args.sets or ["1k"]:
            conf = subprocess.run([os.path.join(HERE, "..", "font-set.sh"), font_set], capture_output=True,
                                  text=True, check=True).stdout.strip()
            x11_env = dict(os.environ, FONTCONFIG_FILE=conf, GLYPHWISE_DISPLAY="x11")
            x11_env.pop("WAYLAND_DISPLAY", None)
            wayland_env = dict(sway.env, FONTCONFIG_FILE=conf)
            results = {"xvfb": [], "sway": []}
            loads = []
            for _ in range(args.rounds):
                loads.append(os.getloadavg()[0])
                results["xvfb"].append(first_frame(os.path.join(build, "bench/display/first_frame"), XVFB_AREA, program,
                                                   x11_env, os.path.join(frames, "xvfb-%s.png" % font_set)))
                results["sway"].append(first_frame(os.path.join(build, "bench/display/wl_first_frame"), SWAY_AREA,
                                                   program, wayland_env, os.path.join(frames, "sway-%s.png" % font_set)))
            x11 = statistics.median(r[0] for r in results["xvfb"])
            wayland = statistics.median(r[0] for r in results["sway"])
            print("== %s faces, medians of %d rounds in turn, sway's output at %d Hz, load average %.1f to %.1f"
                  % (font_set, args.rounds, args.refresh, min(loads), max(loads)))
            print("%-6s %8.1f ms  %6.1f MiB peak" % ("xvfb", x11, statistics.median(r[1] for r in results["xvfb"])))
            print("%-6s %8.1f ms  %6.1f MiB peak   %.2fx xvfb" % ("sway", wayland,
                  statistics.median(r[1] for r in results["sway"]), wayland / x11))
            sys.stdout.flush()
    finally:
        sway.stop()


if __name__ == "__main__":
    main()
